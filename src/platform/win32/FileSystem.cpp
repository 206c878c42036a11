/*
 * Answers questions about paths and volumes from what the system reports, and creates folders. The
 * attribute checks go through ExtendedLengthPath, while creating folders, testing for a root and
 * reading the capacity use the path as given.
 */
#include "platform/FileSystem.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/PathText.h"
#include "platform/win32/WideCast.h"

namespace platform {

const char16_t kPathSeparator = u'\\';

std::u16string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // For a buffer that is too small the call returns the size it needs, so a larger length means
    // that no path was written.
    if (length == 0 || length > MAX_PATH) return {};
    return FromWide(buffer, length);
}

bool PathExists(const std::u16string& path) {
    return !path.empty() && GetFileAttributesW(AsWide(ExtendedLengthPath(path))) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::u16string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(AsWide(ExtendedLengthPath(path)));
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass for a folder if it were not ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Named pipes and devices have no place among the files of a folder.
bool IsRegularFile(const std::u16string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(AsWide(ExtendedLengthPath(path)));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool CreateFolderTree(const std::u16string& path) {
    if (path.empty()) return false;
    // The result is not examined, since a folder that already exists is also reported as an error;
    // IsFolder settles both cases.
    SHCreateDirectoryExW(nullptr, AsWide(path), nullptr);
    return IsFolder(path);
}

// The full path resolves ".", "..", "C:x" and "\x" against the current directories.
bool IsVolumeRoot(const std::u16string& path) {
    if (path.empty()) return false;
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(AsWide(path), MAX_PATH, full, nullptr);
    // A drive's root is exactly three characters long, as "C:\" is; "C:\x\.." resolves to that
    // too, while a network share's root is longer.
    if (length != 3 || !IsFolder(path)) return false;
    const bool letter = (full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z');
    return letter && full[1] == L':' && full[2] == L'\\';
}

bool GetVolumeCapacity(const std::u16string& path, std::uint64_t& bytes) {
    ULARGE_INTEGER total{};
    // Where disk quotas apply, this total is the caller's share and may be less than the whole
    // volume.
    if (!GetDiskFreeSpaceExW(AsWide(path), nullptr, &total, nullptr)) return false;
    bytes = total.QuadPart;
    return true;
}

}  // namespace platform
