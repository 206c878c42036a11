#pragma once

// The texts of the interface table (UTF-16, char16_t) in the vendor's form (wchar_t: UTF-16 on
// Windows, UTF-32 elsewhere) and back. Nothing is lost either way: a lone surrogate keeps its
// value, and only a wchar_t that is no Unicode scalar value or surrogate becomes U+FFFD.

#include <cstddef>
#include <string>
#include <type_traits>

namespace tev::sso_shim {

// The units before the first NUL, at most limit.
template <typename Unit>
std::size_t BoundedLength(const Unit* text, std::size_t limit) {
    std::size_t length = 0;
    if (text) {
        while (length < limit && text[length] != 0) ++length;
    }
    return length;
}

// Null gives the empty text.
std::wstring ToWide(const char16_t* text);
std::u16string ToUtf16(const wchar_t* text, std::size_t length);

}  // namespace tev::sso_shim
