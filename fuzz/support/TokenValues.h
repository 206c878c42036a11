#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// An access token as it stands in a JSON text: its raw bytes and where they begin.
struct TokenValue {
    std::size_t offset = 0;
    std::string text;
};

// Every place a reader could take an access token from, in text well formed or not:
// - after `"access_token"` whose opening quote is not escaped, white space, a colon, white
//   space and a quote: the bytes up to the next quote that is not escaped, or to the end;
// - in text that parses, the string value of every member whose name reads as "access_token"
//   up to its first NUL (as the library reads names), when the value holds no escape.
std::vector<TokenValue> AccessTokenValues(std::string_view text);

// How often the part occurs in the text, overlapping occurrences included.
std::size_t CountOccurrences(std::string_view text, std::string_view part);

}  // namespace fuzz
