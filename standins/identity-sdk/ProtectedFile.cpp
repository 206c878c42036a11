#include "ProtectedFile.h"

#include <algorithm>
#include <optional>

#include "PrivateFiles.h"
#include "StateFiles.h"
#include "UserProtection.h"

namespace standin {

bool WriteProtectedFile(const std::filesystem::path& path, const std::string& content) {
    std::optional<std::string> sealed = ProtectForUser(content);
    if (!sealed) return false;
    const bool written = ReplaceFileAtomically(path, *sealed);
    std::fill(sealed->begin(), sealed->end(), '\0');
    return written;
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
