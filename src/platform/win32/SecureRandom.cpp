#include "platform/SecureRandom.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

namespace platform {

bool FillSecureRandom(void* buffer, std::size_t size) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return false;
    }
    bool filled = true;
    auto* bytes = static_cast<BYTE*>(buffer);
    while (filled && size > 0) {
        const DWORD piece = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        filled = CryptGenRandom(provider, piece, bytes) != FALSE;
        bytes += piece;
        size -= piece;
    }
    CryptReleaseContext(provider, 0);
    return filled;
}

}  // namespace platform
