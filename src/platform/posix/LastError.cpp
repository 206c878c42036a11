#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TextConversion.h"
#include "platform/posix/ErrnoError.h"

namespace platform {

namespace {

// Trivially destructible on purpose: a thread_local with a destructor would keep this library
// from unloading until every thread that touched it has ended.
struct ThreadLastError {
    std::uint32_t code = 0;
    char reason[1024] = {};
};

thread_local ThreadLastError tLastError;

}  // namespace

std::uint32_t GetThreadLastError() { return tLastError.code; }

void SetThreadLastError(std::uint32_t code, const std::string& reason) {
    tLastError.code = code;
    const std::size_t length = std::min(reason.size(), sizeof tLastError.reason - 1);
    reason.copy(tLastError.reason, length);
    tLastError.reason[length] = '\0';
}

void RecordErrnoAsLastError() {
    const int error = errno;
    SetThreadLastError(kErrnoErrorBase | static_cast<std::uint32_t>(error & 0xFFFF));
    errno = error;
}

// There is no system message table: an errno code reads as the C library's description of
// that errno, and any other code as the reason the platform gave with the thread's last error.
std::u16string SystemMessage(std::uint32_t code, bool) {
    if ((code & kErrnoErrorMask) == kErrnoErrorBase && code != kErrnoErrorBase) {
        const char* description = strerrordesc_np(static_cast<int>(code & ~kErrnoErrorMask));
        return description ? ConvertUtf8ToUtf16(description) : std::u16string();
    }
    if (code == tLastError.code && tLastError.reason[0]) return ConvertUtf8ToUtf16(tLastError.reason);
    return {};
}

}  // namespace platform
