#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tev {

// Memory this library owns and the identity SDK writes a text into.
struct IdsdkBuffer {
    char* data = nullptr;
    std::int32_t size = 0;
    std::int32_t reserved = 0;
};

// What idsdk_get_user_info fills; only the user identifier's buffer is used.
struct IdsdkUserInfo {
    std::uint8_t head[8] = {};
    IdsdkBuffer userId;
    std::uint8_t tail[88] = {};
};

static_assert(sizeof(void*) == 8, "the identity SDK's records are laid out for 64-bit code");
static_assert(sizeof(IdsdkBuffer) == 16 && offsetof(IdsdkBuffer, data) == 0 && offsetof(IdsdkBuffer, size) == 8 &&
              offsetof(IdsdkBuffer, reserved) == 12);
static_assert(sizeof(IdsdkUserInfo) == 112 && offsetof(IdsdkUserInfo, userId) == 8);

// The text the SDK wrote: up to the first zero byte, and never past the buffer's end, since
// an SDK may fill the buffer to its last byte.
std::string ReadBufferText(const IdsdkBuffer& buffer);

}  // namespace tev
