#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TevSDKIdentityWrapper.h"

namespace testing_support {

struct CapturedLog {
    std::int32_t level;
    std::string message;
};

// A host logging function that records what it receives; one recording at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    static LogCallback Callback();
    // "logger_fn" configuration text that names Callback().
    static std::string Configuration();
    std::vector<CapturedLog> Lines() const;
    bool Contains(std::int32_t level, const std::string& message) const;
    // True when any recorded message holds the text.
    bool Mentions(const std::string& text) const;
};

}  // namespace testing_support
