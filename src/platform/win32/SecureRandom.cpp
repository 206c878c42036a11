#include "platform/SecureRandom.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>

namespace platform {

bool FillSecureRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<PUCHAR>(buffer);
    while (size > 0) {
        // BCryptGenRandom takes a ULONG count.
        const ULONG piece = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

}  // namespace platform
