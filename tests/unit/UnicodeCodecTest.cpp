#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextConversion.h"
#include "platform/UnicodeCodec.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using platform::DecodeUtf8;
using platform::EncodeUtf8;
using platform::IllFormedUtf8;
using platform::LoneSurrogate;

// Well-formed text of every length of sequence, and the ill-formed kinds: a stray
// continuation byte, lead bytes that are never valid, sequences cut short, an overlong form.
const std::vector<std::string> kNarrowTexts = {
    "plain",
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    "a\x80"
    "b",
    "\xFF\xFE",
    "\xC3",
    "\xE2\x82"
    "x",
    "\xF0\x9F\x98",
    "\xC0\xAF",
    "\xF5\x80",
};

// A lead byte followed by a second byte outside that lead's range (an overlong three-byte
// form, an encoded surrogate, a code point past U+10FFFF): the lead alone is the maximal valid
// prefix. Wine's converter takes the two bytes as one piece instead, so these are not
// compared with the system's.
const std::vector<std::string> kSecondByteOutOfRange = {"\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};

std::string Show(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char unit : text) {
        const auto byte = static_cast<unsigned char>(unit);
        shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
    }
    return shown;
}

TEST(UnicodeCodec, EscapedBytesComeBackAsTheBytesTheyWere) {
    std::vector<std::string> texts = kNarrowTexts;
    texts.insert(texts.end(), kSecondByteOutOfRange.begin(), kSecondByteOutOfRange.end());
    for (const std::string& text : texts) {
        EXPECT_EQ(EncodeUtf8(DecodeUtf8(text, IllFormedUtf8::EscapeBytes), LoneSurrogate::UnescapeBytes), text)
            << Show(text);
    }
}

TEST(UnicodeCodec, ALeadWithASecondByteOutOfItsRangeIsReplacedAlone) {
    EXPECT_EQ(DecodeUtf8(kSecondByteOutOfRange[0], IllFormedUtf8::Replace), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(DecodeUtf8(kSecondByteOutOfRange[1], IllFormedUtf8::Replace), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(DecodeUtf8(kSecondByteOutOfRange[2], IllFormedUtf8::Replace), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(UnicodeCodec, AnEscapedByteIsReplacedLikeAnyLoneSurrogateInText) {
    const std::u16string escaped = DecodeUtf8(
        "a\xFF"
        "b",
        IllFormedUtf8::EscapeBytes);
    EXPECT_EQ(escaped, (std::u16string{u'a', char16_t(0xDCFF), u'b'}));
    EXPECT_EQ(EncodeUtf8(escaped, LoneSurrogate::Replace),
              "a\xEF\xBF\xBD"
              "b");
    // A lone surrogate outside the escapes stays a replacement however it is encoded.
    EXPECT_EQ(EncodeUtf8(std::u16string{char16_t(0xD800)}, LoneSurrogate::UnescapeBytes), "\xEF\xBF\xBD");
}

// Off Windows the text conversions are this codec; on Windows they are the system's, which the
// codec's replacements follow.
TEST(UnicodeCodec, ReplacesAsTheSystemConverterDoes) {
    if (!testing_support::OnWindows()) GTEST_SKIP() << "the text conversions here are the codec itself";
    for (const std::string& text : kNarrowTexts) {
        EXPECT_EQ(DecodeUtf8(text, IllFormedUtf8::Replace), platform::ConvertUtf8ToUtf16(text)) << Show(text);
    }
    for (const std::u16string& wide : {std::u16string{u'a', char16_t(0xD800), u'b'}, std::u16string{char16_t(0xDC80)},
                                       std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}}) {
        EXPECT_EQ(EncodeUtf8(wide, LoneSurrogate::Replace), platform::ConvertUtf16ToUtf8(wide));
    }
}

}  // namespace

}  // namespace tev
