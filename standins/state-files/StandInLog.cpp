#include "StandInLog.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "PrivateFiles.h"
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
    line += '\n';
    std::lock_guard guard(mutex_);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file_, error);
    if (!error && std::filesystem::is_regular_file(status) && std::filesystem::file_size(file_, error) > kLargestLog &&
        !error) {
        std::filesystem::path old = file_;
        old += ".old";
        std::filesystem::rename(file_, old, error);
    }
    // A folder made for the log is the user's alone; one that exists is left as it is.
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, error)) EnsurePrivateFolder(folder);
    AppendToPrivateFile(file_, line);
}

}  // namespace standin
