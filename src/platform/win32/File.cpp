/*
 * Opens, reads, measures and closes files through Windows handles carried as numbers. A failed
 * opening is reported as kNoFile, which CloseFile ignores but the other functions hand on to the
 * system, so callers check it first. The handle belongs to the caller until it is closed.
 */
#include "platform/File.h"

#include <windows.h>

#include "platform/PathText.h"
#include "platform/win32/FileTimeTicks.h"
#include "platform/win32/WideCast.h"

namespace platform {

namespace {

// NativeFile carries the handle as a number on every target (a descriptor elsewhere).
HANDLE ToHandle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }  // NOLINT(performance-no-int-to-ptr)

}  // namespace

NativeFile OpenFileForReading(const std::u16string& path) {
    // Sharing all three rights lets others write, rename or delete the file while it is open here,
    // and lets it open although someone is already writing to it.
    const HANDLE file = CreateFileW(AsWide(ExtendedLengthPath(path)), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNoFile;
    return reinterpret_cast<NativeFile>(file);
}

void CloseFile(NativeFile file) {
    if (file != kNoFile) CloseHandle(ToHandle(file));
}

bool SeekToStart(NativeFile file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(ToHandle(file), start, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadFromFile(NativeFile file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead) {
    DWORD read = 0;
    const BOOL ok = ReadFile(ToHandle(file), buffer, size, &read, nullptr);
    // The end of the file is a success with 0 bytes read, so the result is what tells it from a
    // failure.
    bytesRead = ok ? read : 0;
    return ok != FALSE;
}

bool GetOpenFileSize(NativeFile file, std::uint64_t& size) {
    LARGE_INTEGER value{};
    // On failure size keeps the value the caller gave it.
    if (!GetFileSizeEx(ToHandle(file), &value)) return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

bool GetOpenFileTimes(NativeFile file, FileTimes& times) {
    FILETIME creation{};
    FILETIME lastAccess{};
    FILETIME lastWrite{};
    const BOOL ok = GetFileTime(ToHandle(file), &creation, &lastAccess, &lastWrite);
    // The times are written even if the call failed, so the result has to be checked before using
    // them.
    times.creation = FileTimeTicks(creation);
    times.lastAccess = FileTimeTicks(lastAccess);
    times.lastWrite = FileTimeTicks(lastWrite);
    return ok != FALSE;
}

}  // namespace platform
