#pragma once

#include <string_view>

namespace tev {

// The nearest double to the text of a JSON number (rapidjson's grammar has checked it). A
// magnitude beyond the double range reads as infinity, one below it as zero, as strtod has it.
double JsonNumberToDouble(std::string_view number);

}  // namespace tev
