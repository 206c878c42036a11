#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tev::bench {

struct MessageText {
    std::string label;  // "100 B", "1 KiB", ...
    std::string text;
};

// Requests as a host sends them, of about 100 B, 1 KiB, 64 KiB and 1 MiB: the members of a
// "GetUserID", then, in the larger ones, records of the host's own context (nested objects
// and arrays, numbers, escapes and non-ASCII text, members out of order).
const std::vector<MessageText>& MessageTexts();

// The text of the given label.
const std::string& MessageTextOf(const std::string& label);

}  // namespace tev::bench
