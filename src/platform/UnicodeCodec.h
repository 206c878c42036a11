#pragma once

#include <string>

namespace platform {

// UTF-8 and UTF-16 by the Unicode rules alone, without a system call. POSIX has no converter
// of the system's, so its text conversions and its file names are made with this one; it is
// portable, so both targets build and test it. Both stop at the first zero unit of their input.

// What becomes of an ill-formed UTF-8 sequence: U+FFFD for its maximal valid prefix (at least
// one byte), the Unicode standard's practice; or each of its bytes as the lone surrogate
// U+DC00 + byte, so that a name that is not UTF-8 converts back to the very bytes it had.
enum class IllFormedUtf8 { Replace, EscapeBytes };

// What becomes of a lone surrogate: U+FFFD; or, for U+DC80..U+DCFF, the byte it escapes.
enum class LoneSurrogate { Replace, UnescapeBytes };

std::u16string DecodeUtf8(const std::string& narrow, IllFormedUtf8 illFormed);
std::string EncodeUtf8(const std::u16string& wide, LoneSurrogate lone);

}  // namespace platform
