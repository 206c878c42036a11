#pragma once

#include <cstdint>
#include <string>

namespace tev {

// " 1 hour 2 minutes": the two largest non-zero units (years of 365 days, months of 30),
// each after a space, smaller units dropped; " 0 millisecond" for 0, "infinite" below 0.
std::string FormatDuration(std::int64_t milliseconds);

// Seconds since 1970-01-01 UTC of a stamp "YYYY-MM-DDTHH:MM:SSZ" (anything after the Z is
// ignored); 0 when the text does not have that form.
std::int64_t ParseUtcTimestamp(const std::string& text);

}  // namespace tev
