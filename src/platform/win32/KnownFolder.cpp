/*
 * Looks up a system folder's path by its id; a failed lookup gives an empty path.
 */
#include "platform/KnownFolder.h"

#include <shlobj.h>
#include <windows.h>

#include <cstring>

#include "platform/win32/WideCast.h"

namespace platform {

static_assert(sizeof(KnownFolderId) == sizeof(GUID));

std::u16string KnownFolderPath(const KnownFolderId& id) {
    GUID guid;
    std::memcpy(&guid, &id, sizeof guid);
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(guid, 0, nullptr, &path);
    std::u16string folder;
    if (SUCCEEDED(result) && path) folder = FromWide(path);
    // The system allocates the path and the caller frees it, even after a failure; null is
    // accepted.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace platform
