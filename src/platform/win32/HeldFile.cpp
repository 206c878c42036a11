#include "platform/HeldFile.h"

#include <windows.h>

#include "platform/LastError.h"
#include "platform/TextConversion.h"
#include "platform/win32/WideCast.h"

namespace platform {

namespace {

std::string SystemFailure(DWORD code) {
    std::u16string message = SystemMessage(code, true);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
    SetLastError(code);
    return message.empty() ? "error " + std::to_string(code) : ConvertUtf16ToUtf8(message);
}

}  // namespace

HeldFile::HeldFile(const std::u16string& path) : path_(path), heldPath_(path) {
    if (path.empty()) {
        failure_ = "no path";
        return;
    }
    // Sharing reading alone: while this handle is open nobody can open the file for writing,
    // nor rename or delete it, while readers and the loader still can open it.
    const HANDLE file = CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure_ = SystemFailure(GetLastError());
        return;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        failure_ = "not a regular file";
        return;
    }
    file_ = reinterpret_cast<NativeFile>(file);
}

HeldFile::~HeldFile() {
    // NativeFile carries the handle as a number on every target (a descriptor elsewhere).
    if (file_ != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file_));  // NOLINT(performance-no-int-to-ptr)
}

// No handle that may write can be opened while this one shares reading alone, and a mapped
// image cannot be written either.
bool HeldFile::OthersMayChange() const { return file_ == kNoFile; }

NativeFile HeldFile::Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
}

}  // namespace platform
