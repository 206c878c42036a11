/*
 * Reads whole files through the platform layer and writes text to standard output through C stdio.
 * Both functions report failure by their return value and put a printable reason in the caller's
 * string, which they leave alone on success.
 */
#include "HostFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/LastError.h"
#include "platform/TextConversion.h"

namespace {

std::string LastErrorReason() {
    std::string reason = platform::ConvertUtf16ToUtf8(platform::SystemMessage(platform::GetThreadLastError(), true));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    // A code without message text still gives a reason, such as "error 5".
    return reason.empty() ? "error " + std::to_string(platform::GetThreadLastError()) : reason;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason) {
    const platform::NativeFile file = platform::OpenFileForReading(platform::ConvertUtf8ToUtf16(path));
    if (file == platform::kNoFile) {
        reason = LastErrorReason();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        std::uint32_t read = 0;
        if (!platform::ReadFromFile(file, buffer, sizeof buffer, read)) {
            // Taken before the file is closed, as closing may change the thread's last error.
            reason = LastErrorReason();
            platform::CloseFile(file);
            return std::nullopt;
        }
        if (read == 0) break;
        content.append(buffer, read);
    }
    platform::CloseFile(file);
    return content;
}

bool WriteToStandardOutput(const std::string& text, std::string& reason) {
    // Cleared so that an older error is not reported as the reason for this write.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (written && std::fflush(stdout) == 0) return true;
    reason = errno != 0 ? std::strerror(errno) : "the write failed";
    return false;
}
