#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/TextConversion.h"
#include "platform/posix/ErrnoError.h"

namespace platform {

namespace {

// The thread's own part is a few bytes of thread-local storage, and trivially destructible on
// purpose: a thread_local with a destructor would keep this library from unloading until every
// thread that touched it has ended. The reason text, which only a failed load or lookup has,
// is kept in a small process-wide ring under a ticket; a reason is lost only when so many
// other failures came after it that its slot was taken.
struct ThreadLastError {
    std::uint32_t code = 0;
    std::uint32_t reasonTicket = 0;  // 0: no reason
};

thread_local ThreadLastError tLastError;

constexpr std::size_t kReasonSlots = 16;
constexpr std::size_t kReasonLength = 1024;

struct Reason {
    std::uint32_t ticket = 0;
    char text[kReasonLength] = {};
};

struct Reasons {
    std::mutex mutex;
    std::uint32_t lastTicket = 0;
    Reason slots[kReasonSlots];
};

// Constant-initialised with a trivial destructor, so it serves static destructors too.
Reasons gReasons;

std::uint32_t KeepReason(const std::string& reason) {
    std::lock_guard lock(gReasons.mutex);
    if (++gReasons.lastTicket == 0) gReasons.lastTicket = 1;
    Reason& slot = gReasons.slots[gReasons.lastTicket % kReasonSlots];
    slot.ticket = gReasons.lastTicket;
    const std::size_t length = std::min(reason.size(), kReasonLength - 1);
    reason.copy(slot.text, length);
    slot.text[length] = '\0';
    return slot.ticket;
}

std::string KeptReason(std::uint32_t ticket) {
    std::lock_guard lock(gReasons.mutex);
    const Reason& slot = gReasons.slots[ticket % kReasonSlots];
    return slot.ticket == ticket ? std::string(slot.text) : std::string();
}

}  // namespace

std::uint32_t GetThreadLastError() { return tLastError.code; }

void SetThreadLastError(std::uint32_t code, const std::string& reason) {
    tLastError.code = code;
    tLastError.reasonTicket = reason.empty() ? 0 : KeepReason(reason);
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
    if (code != tLastError.code || tLastError.reasonTicket == 0) return {};
    return ConvertUtf8ToUtf16(KeptReason(tLastError.reasonTicket));
}

}  // namespace platform
