#include "ProtectedFile.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <vector>

#include "StandInPlatform.h"
#include "UserProtection.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace standin {

bool WriteProtectedFile(const std::filesystem::path& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    std::optional<std::string> sealed = ProtectForUser(content);
    if (!sealed) return false;
    std::filesystem::path temporary = path;
    temporary += ".new-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++);
    std::vector<std::uint8_t> bytes(sealed->begin(), sealed->end());
    std::fill(sealed->begin(), sealed->end(), '\0');
    const bool written = CreatePrivateFile(temporary, bytes);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (!written) return false;
    // On Windows a reader in another process that has the file open makes the replacement fail
    // for that moment.
    std::error_code error;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::filesystem::rename(temporary, path, error);
        if (!error) return true;
        platform::SleepMilliseconds(10);
    }
    std::filesystem::remove(temporary, error);
    return false;
}

FileRead ReadProtectedFile(const std::filesystem::path& path, std::string& content) {
    std::string sealed;
    const FileRead read = ReadSmallFile(path, sealed);
    if (read != FileRead::kRead) return read;
    if (!IsPrivateFile(path)) return FileRead::kUnreadable;
    std::optional<std::string> plain = UnprotectForUser(sealed);
    std::fill(sealed.begin(), sealed.end(), '\0');
    if (!plain) return FileRead::kUnreadable;
    content = std::move(*plain);
    return FileRead::kRead;
}

}  // namespace standin
