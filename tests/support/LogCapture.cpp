/*
 * Keeps log messages in one process-wide list, since the bare function that Callback() and
 * Configuration() hand out has no object to store them in. Creating or destroying a LogCapture
 * empties the list, so two alive together would share and clear each other's lines. One mutex
 * guards every access to it.
 */
#include "support/LogCapture.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace testing_support {

namespace {

std::mutex gMutex;
std::vector<CapturedLog> gLines;

void TEVSDK_CALL Record(const char* message, std::int32_t level) {
    std::lock_guard guard(gMutex);
    gLines.push_back({level, message ? message : ""});
}

}  // namespace

LogCapture::LogCapture() {
    std::lock_guard guard(gMutex);
    gLines.clear();
}

LogCapture::~LogCapture() {
    std::lock_guard guard(gMutex);
    gLines.clear();
}

LogCallback LogCapture::Callback() { return &Record; }

std::string LogCapture::Configuration() {
    char text[64];
    std::snprintf(text, sizeof text, "{\"logger_fn\": \"0x%" PRIxPTR "\"}", reinterpret_cast<std::uintptr_t>(&Record));
    return text;
}

std::vector<CapturedLog> LogCapture::Lines() const {
    std::lock_guard guard(gMutex);
    return gLines;
}

bool LogCapture::Contains(std::int32_t level, const std::string& message) const {
    // Lines() returns a copy made under the lock, so Record can go on adding during the search.
    for (const auto& line : Lines())
        if (line.level == level && line.message == message) return true;
    return false;
}

bool LogCapture::Mentions(const std::string& text) const {
    for (const auto& line : Lines())
        if (line.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace testing_support
