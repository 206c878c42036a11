#pragma once

#include <cstdint>
#include <string>

namespace Quandrel::WebServices::Standin {

// Seconds since 1970-01-01 UTC.
std::int64_t CurrentUnixTime();

// "YYYY-MM-DDTHH:MM:SSZ", the stamp form of the login cache files.
std::string FormatUtcTimestamp(std::int64_t unixTime);

}  // namespace Quandrel::WebServices::Standin
