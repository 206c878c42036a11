/*
 * Turns a buffer filled by the SDK into a string.
 */
#include "identity/IdsdkRecords.h"

#include <cstring>

namespace tev {

std::string ReadBufferText(const IdsdkBuffer& buffer) {
    if (!buffer.data || buffer.size <= 0) return {};
    const auto size = static_cast<std::size_t>(buffer.size);
    // Null when no zero byte is found; then all size bytes become the text.
    const void* end = std::memchr(buffer.data, 0, size);
    return std::string(buffer.data, end ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data) : size);
}

}  // namespace tev
