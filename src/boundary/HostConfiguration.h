#pragma once

#include <cstdint>
#include <string>

namespace tev {

// Reads an unsigned hexadecimal number: leading white space, an optional 0x or 0X, then
// digits of either case up to the first other character. No digit, or more than 64
// bits, reads as 0.
std::uint64_t ParseHexAddress(const std::string& text);

// Hands the host's "logger_fn" callback, when the configuration names one, to the logger.
void ApplyHostConfiguration(const std::string& configuration);

}  // namespace tev
