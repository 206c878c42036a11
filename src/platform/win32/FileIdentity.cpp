#include "platform/FileIdentity.h"

#include <windows.h>

#include "platform/PathText.h"
#include "platform/win32/WideCast.h"

namespace platform {

bool GetFileIdentity(const std::u16string& path, FileIdentity& identity) {
    // Backup semantics lets a folder be opened; no access right is needed for its facts.
    const HANDLE handle =
        CreateFileW(AsWide(ExtendedLengthPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace platform
