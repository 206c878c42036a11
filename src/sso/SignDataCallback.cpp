/*
 * Bridges the C-style signing callback to the shared cryptor, turning a refused argument, a failed
 * signing and a caught exception alike into -1.
 */
#include "sso/SignDataCallback.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sso/CryptorFactory.h"

namespace Quandrel::WebServices {

int SignDataCallback(const char* data, int length, char* signature, int capacity, void* /*context*/) {
    // Signs are tested before the casts below, because a length of -1 would become the largest
    // std::size_t.
    if (data == nullptr || length < 0 || capacity < 0) return -1;
    // The caller is another library: nothing may be thrown back into it.
    try {
        const std::shared_ptr<IRsaCryptor> cryptor = GetCryptor();
        std::size_t written = 0;
        if (!cryptor->Sign(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length),
                           reinterpret_cast<std::uint8_t*>(signature), static_cast<std::size_t>(capacity), written)) {
            return -1;
        }
        return static_cast<int>(written);
    } catch (...) {
        return -1;
    }
}

}  // namespace Quandrel::WebServices
