#include "platform/HeldFile.h"

#include <windows.h>

#include "platform/win32/WideCast.h"

namespace platform {

HeldFile::HeldFile(const std::u16string& path) : path_(path), heldPath_(path) {
    if (path.empty()) return;
    // Sharing reading alone: while this handle is open nobody can open the file for writing,
    // nor rename or delete it, while readers and the loader still can open it.
    const HANDLE file = CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return;
    }
    file_ = reinterpret_cast<NativeFile>(file);
}

HeldFile::~HeldFile() {
    // NativeFile carries the handle as a number on every target (a descriptor elsewhere).
    if (file_ != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file_));  // NOLINT(performance-no-int-to-ptr)
}

NativeFile HeldFile::Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
}

}  // namespace platform
