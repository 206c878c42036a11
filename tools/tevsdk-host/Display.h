#pragma once

#include <string>

// How tevsdk-host shows what the library hands it.

// The answer with the text of every "access_token" string member replaced by its length, so
// that no token reaches a terminal or a log of the host's output. An answer without one, or
// that is not JSON, is shown as it came.
std::string WithTokensHidden(const std::string& answer);

// A log message on one line: each line break, with the indentation after it, becomes one
// space, and line breaks at the end go.
std::string OnOneLine(const std::string& message);
