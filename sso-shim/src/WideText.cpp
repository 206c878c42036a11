/*
 * Converts text between char16_t and wchar_t units, joining or splitting surrogate pairs only
 * where wchar_t is wider than 16 bits. ToWide ends at the first NUL, which BoundedLength finds,
 * and a null pointer counts as length 0. ToUtf16 goes by the length it is given, so a NUL inside
 * that length is carried along.
 */
#include "WideText.h"

namespace tev::sso_shim {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == sizeof(char16_t);

}  // namespace

std::wstring ToWide(const char16_t* text) {
    std::wstring wide;
    const std::size_t length = BoundedLength(text, std::u16string::npos);
    wide.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = text[i];
        if (!kWideIsUtf16 && IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            const char32_t low = text[++i];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            wide.push_back(static_cast<wchar_t>(unit));
        }
    }
    return wide;
}

std::u16string ToUtf16(const wchar_t* text, std::size_t length) {
    std::u16string utf16;
    if (!text) return utf16;
    utf16.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // wchar_t may be signed: a negative value is no code point either.
        const auto value = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
        char32_t code = value <= kLastCodePoint ? static_cast<char32_t>(value) : kReplacement;
        if (code > 0xFFFF) {
            code -= 0x10000;
            // Ten bits go into each half: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and lower bits 0x200 give DE00.
            utf16.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(code));
        }
    }
    return utf16;
}

}  // namespace tev::sso_shim
