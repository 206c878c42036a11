/*
 * Appends time-stamped events to a text log and moves the file aside once it has grown too large.
 * The line is built before the mutex is taken; the size check, the move and the append then run
 * under it. File errors are not reported to the caller.
 */
#include "StandInLog.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/Process.h"

namespace standin {

namespace {

constexpr std::uintmax_t kLargestLog = 1024 * 1024;

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace

void StandInLog::Write(const char* level, const std::string& text) {
    std::string line = UtcNow() + " " + std::to_string(platform::CurrentProcessId()) + " " + level + " ";
    // One event, one line.
    for (char c : text) line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    // Added after the loop, which would have turned it into a space.
    line += '\n';
    std::lock_guard guard(mutex_);
    std::error_code error;
    // On failure file_size returns the largest value, which passes the comparison, so error has to
    // be looked at as well. A file of exactly 1048576 bytes is not moved yet.
    if (std::filesystem::file_size(file_, error) > kLargestLog && !error) {
        std::filesystem::path old = file_;
        old += ".old";
        std::filesystem::rename(file_, old, error);
    }
    std::filesystem::create_directories(file_.parent_path(), error);
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << line;
}

}  // namespace standin
