/*
 * Checks the conversions between UTF-8 and UTF-16, the trimming of white space and the Base64
 * decoder. The conversions come in two forms, one returning the text and one filling a string
 * passed in, and both must agree. None of them reports an error: ill-formed text is replaced, and
 * Base64 decoding keeps what it had before the first character it does not accept.
 */
#include <gtest/gtest.h>

#include "util/Text.h"

namespace tev {

namespace {

TEST(TextConversion, RoundTripsAcrossThePlanes) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, and the last needs a surrogate pair,
    // so 10 bytes stand against 5 units.
    const std::string narrow = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string wide = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(narrow), wide);
    EXPECT_EQ(Utf16ToUtf8(wide), narrow);
    // The old content shows that the output is replaced, not appended to.
    std::string out = "old";
    Utf16ToUtf8(wide, out);
    EXPECT_EQ(out, narrow);
    std::u16string wideOut = u"old";
    Utf8ToUtf16(narrow, wideOut);
    EXPECT_EQ(wideOut, wide);
}

TEST(TextConversion, EmptyAndEmbeddedZeroStopTheConversion) {
    EXPECT_EQ(Utf16ToUtf8(u""), "");
    EXPECT_EQ(Utf8ToUtf16(""), u"");
    // The length of 5 is needed to get the zero into the string at all; without it the constructor
    // itself would stop at "ab".
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToUtf16(std::string("ab\0cd", 5)), u"ab");
}

TEST(TextConversion, IllFormedInputIsReplacedNotRejected) {
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // "b" is one.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // A sequence cut short gives one replacement for both of its bytes, not one for each.
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");
}

TEST(TrimWhitespace, StripsTheFourCharactersAtBothEnds) {
    EXPECT_EQ(TrimWhitespace("  \tvalue \r\n"), "value");
    EXPECT_EQ(TrimWhitespace(" \t\r\n"), "");
    EXPECT_EQ(TrimWhitespace("a b"), "a b");
    EXPECT_EQ(TrimWhitespace(""), "");
    // C2 A0 is the no-break space, which is not among the four characters and stays.
    EXPECT_EQ(TrimWhitespace("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
}

struct Base64Case {
    const char* encoded;
    const char* decoded;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, DecodesUpToTheFirstForeignCharacter) {
    // The buffer starts longer than any expected result, so leftover nines would show if the
    // decoder did not shrink it.
    std::vector<std::uint8_t> bytes = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    const std::string expected = GetParam().decoded;
    EXPECT_EQ(Base64Decode(GetParam().encoded, bytes), expected.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

// Padding is optional: "Zm9vYg" carries 36 bits, which give 4 bytes with 4 bits to spare, while a
// single "Z" has 6 bits and gives none. A "=" ends the text even when more follows, and so do "-"
// and "_" of the URL alphabet.
INSTANTIATE_TEST_SUITE_P(Cases, Base64,
                         testing::Values(Base64Case{"Zm9vYmFy", "foobar"}, Base64Case{"Zm9vYg==", "foob"},
                                         Base64Case{"Zm9vYg", "foob"}, Base64Case{"Zg", "f"}, Base64Case{"Z", ""},
                                         Base64Case{"Zm9v YmFy", "foo"}, Base64Case{"Zm9v=YmFy", "foo"},
                                         Base64Case{"Zm9v\nYmFy", "foo"}, Base64Case{"Zm9v-_", "foo"},
                                         Base64Case{"", ""}, Base64Case{"+/+/", "\xFB\xFF\xBF"}));

}  // namespace

}  // namespace tev
