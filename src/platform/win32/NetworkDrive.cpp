#include "platform/NetworkDrive.h"

#include <windows.h>
#include <winnetwk.h>

#include <vector>

#include "platform/win32/WideCast.h"

namespace platform {

bool QueryUniversalName(const std::u16string& path, std::u16string& universalName) {
    DWORD size = 0;
    wchar_t probe = 0;
    if (WNetGetUniversalNameW(AsWide(path), UNIVERSAL_NAME_INFO_LEVEL, &probe, &size) != ERROR_MORE_DATA) return false;
    // UNIVERSAL_NAME_INFOW points into the buffer it heads, so the buffer must be aligned.
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    if (WNetGetUniversalNameW(AsWide(path), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size) != NO_ERROR) return false;
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
    if (!info->lpUniversalName) return false;
    universalName = FromWide(info->lpUniversalName);
    return true;
}

}  // namespace platform
