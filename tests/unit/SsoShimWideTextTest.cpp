// The shim's text conversions between the interface table's UTF-16 and the vendor's wchar_t
// (UTF-16 on Windows, UTF-32 elsewhere).
#include <gtest/gtest.h>

#include <string>

#include "WideText.h"

namespace {

using tev::sso_shim::BoundedLength;
using tev::sso_shim::ToUtf16;
using tev::sso_shim::ToWide;

// This is a plain constant, not a preprocessor switch, so both branches below are compiled on
// every platform and must stay valid for either width of wchar_t.
constexpr bool kWideIsUtf32 = sizeof(wchar_t) == 4;

// The first conversion gets no length and ends at the terminating NUL, so the text must hold no
// NUL of its own; the way back is given the length explicitly.
std::u16string RoundTrip(const std::u16string& text) {
    const std::wstring wide = ToWide(text.c_str());
    return ToUtf16(wide.c_str(), wide.size());
}

TEST(SsoShimWideText, EveryUtf16TextComesBackAsItWent) {
    struct Case {
        const char* label;
        std::u16string utf16;
        std::wstring utf32;  // the vendor's form where wchar_t is UTF-32
    };
    // U+1F511 is 0xD83D 0xDD11 in UTF-16: 0x1F511 - 0x10000 = 0xF511, whose upper bits give 0x3D
    // and lower ten bits 0x111. In the last row only the second high surrogate has a low one after
    // it, so the first stays alone. Where wchar_t has 16 bits the casts cut the larger values
    // short, which does no harm because that column is not compared there.
    const Case cases[] = {
        {"empty", u"", L""},
        {"ASCII", u"data:read", L"data:read"},
        {"the Basic Multilingual Plane", u"caf\u00E9 \u20AC \uFFFD", L"caf\u00E9 \u20AC \uFFFD"},
        {"a surrogate pair", u"a\U0001F511b", std::wstring{L'a', static_cast<wchar_t>(0x1F511), L'b'}},
        {"the last code point", u"\U0010FFFF", std::wstring{static_cast<wchar_t>(0x10FFFF)}},
        {"a lone high surrogate, then text", std::u16string{u'a', char16_t(0xD83D), u'b'},
         std::wstring{L'a', static_cast<wchar_t>(0xD83D), L'b'}},
        {"a lone high surrogate at the end", std::u16string{u'a', char16_t(0xD83D)},
         std::wstring{L'a', static_cast<wchar_t>(0xD83D)}},
        {"a lone low surrogate", std::u16string{char16_t(0xDD11), u'x'},
         std::wstring{static_cast<wchar_t>(0xDD11), L'x'}},
        {"two high surrogates, then a low one", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDD11)},
         std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0x1F511)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring wide = ToWide(c.utf16.c_str());
        if (kWideIsUtf32) {
            EXPECT_EQ(wide, c.utf32);
        } else {
            EXPECT_EQ(wide, std::wstring(c.utf16.begin(), c.utf16.end())) << "the same units";
        }
        EXPECT_EQ(RoundTrip(c.utf16), c.utf16);
    }
}

TEST(SsoShimWideText, NullIsTheEmptyText) {
    EXPECT_EQ(ToWide(nullptr), L"");
    // The length of 5 shows that null wins over the length.
    EXPECT_EQ(ToUtf16(nullptr, 5), u"");
}

TEST(SsoShimWideText, AWideValueThatIsNoCodePointBecomesTheReplacementCharacter) {
    if (!kWideIsUtf32) GTEST_SKIP() << "a 16-bit wchar_t holds only UTF-16 units, each of which is kept";
    // 0x110000 is the first value past the last code point, 0x10FFFF, and -1 sets every bit. Each
    // becomes one U+FFFD, and the letters around them show that the conversion carries on.
    const std::wstring wide{L'a', static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1), L'b'};
    EXPECT_EQ(ToUtf16(wide.c_str(), wide.size()), u"a\uFFFD\uFFFDb");
}

TEST(SsoShimWideText, TheLengthEndsAtTheFirstNulOrTheLimit) {
    const wchar_t text[] = {L'a', L'b', L'\0', L'c'};
    // The limit covers the whole array, so the 2 can only come from the NUL at index 2; with a
    // limit of 1 the limit ends the count before any NUL is seen.
    EXPECT_EQ(BoundedLength(text, 4), 2u);
    EXPECT_EQ(BoundedLength(text, 1), 1u) << "never read past the limit";
    EXPECT_EQ(BoundedLength(static_cast<const wchar_t*>(nullptr), 4), 0u);
    // Only the units up to the length are converted.
    EXPECT_EQ(ToUtf16(text, 1), u"a");
}

}  // namespace
