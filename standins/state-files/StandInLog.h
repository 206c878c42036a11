#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace standin {

// The stand-in's log file: one line per event, "<UTC time> <process id> LEVEL text", appended
// by every process that uses the state folder. A file past 1 MiB is moved to "<name>.old"
// first. The file is the user's alone and is never opened through a link (no line is written
// then). Callers never pass a token, a code or a secret.
class StandInLog {
public:
    explicit StandInLog(std::filesystem::path file) : file_(std::move(file)) {}

    void Error(const std::string& text) { Write("ERROR", text); }
    void Warn(const std::string& text) { Write("WARN", text); }
    void Info(const std::string& text) { Write("INFO", text); }

private:
    void Write(const char* level, const std::string& text);

    std::mutex mutex_;
    std::filesystem::path file_;
};

}  // namespace standin
