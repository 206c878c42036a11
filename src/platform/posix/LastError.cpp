#include "platform/LastError.h"

#include "platform/TextConversion.h"

namespace platform {

namespace {

struct ThreadLastError {
    std::uint32_t code = 0;
    std::string reason;
};

thread_local ThreadLastError tLastError;

}  // namespace

std::uint32_t GetThreadLastError() { return tLastError.code; }

void SetThreadLastError(std::uint32_t code, const std::string& reason) {
    tLastError.code = code;
    tLastError.reason = reason;
}

// There is no system message table; the reason the platform gave with the thread's last
// error is the message for that code.
std::u16string SystemMessage(std::uint32_t code, bool) {
    if (code == tLastError.code && !tLastError.reason.empty()) return ConvertUtf8ToUtf16(tLastError.reason);
    return {};
}

}  // namespace platform
