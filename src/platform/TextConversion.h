#pragma once

#include <string>

namespace platform {

// Both stop at the first zero unit of their input and replace ill-formed
// sequences with U+FFFD instead of failing.
std::string ConvertUtf16ToUtf8(const std::u16string& wide);
std::u16string ConvertUtf8ToUtf16(const std::string& narrow);

}  // namespace platform
