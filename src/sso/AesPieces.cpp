#include "sso/AesPieces.h"

#include <algorithm>
#include <cstring>

#include "sso/CryptorFailureTexts.h"
#include "sso/SecretBytes.h"

namespace Quandrel::WebServices {

bool TransformInPieces(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                       std::size_t& written, std::u16string& lastError, const AesPieceTransform& transform) {
    std::memset(output, 0, capacity);
    // Wiped once at the end: each piece overwrites what it uses and reads only what it wrote.
    std::uint8_t work[kAesWorkBufferSize];
    std::size_t total = 0;
    std::size_t offset = 0;
    bool ok = true;
    while (offset < length) {
        const std::size_t piece = std::min(kAesPieceSize, length - offset);
        const bool final = offset + piece == length;
        std::size_t produced = 0;
        // A piece yields at most itself and a block of padding or of held-back input.
        const bool direct = capacity - total >= piece + 2 * kAesBlockSize;
        std::uint8_t* out = direct ? output + total : work;
        if (!transform(input + offset, piece, final, out, direct ? capacity - total : sizeof work, produced)) {
            // What the failed piece wrote does not stay, as if it had gone to the work buffer.
            if (direct) WipeBytes(output + total, piece + 2 * kAesBlockSize);
            ok = false;
            break;
        }
        if (produced > capacity - total) {
            lastError = kInsufficientBuffer;
            ok = false;
            break;
        }
        if (!direct) std::memcpy(output + total, work, produced);
        total += produced;
        offset += piece;
    }
    WipeBytes(work, sizeof work);
    if (ok) written = total;
    return ok;
}

}  // namespace Quandrel::WebServices
