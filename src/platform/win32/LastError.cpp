/*
 * Reads and sets the calling thread's last error and fetches the system's text for a code.
 */
#include "platform/LastError.h"

#include <windows.h>

#include "platform/win32/WideCast.h"

namespace platform {

std::uint32_t GetThreadLastError() { return GetLastError(); }

void SetThreadLastError(std::uint32_t code, const std::string&) { SetLastError(code); }

std::u16string SystemMessage(std::uint32_t code, bool ignoreInserts) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    // Without this flag a placeholder such as %1 in the message would call for arguments, and none
    // are passed.
    if (ignoreInserts) flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
    // With the allocating flag the system stores a pointer to its own buffer, hence the cast of
    // the pointer's address.
    const DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string message;
    if (buffer) {
        message = FromWide(buffer, length);
        LocalFree(buffer);
    }
    return message;
}

}  // namespace platform
