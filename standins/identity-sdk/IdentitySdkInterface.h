// The identity SDK's C interface as the libraries that stand in for it implement it: thirteen
// plain exports with the platform's default calling convention. Every function that returns
// a code returns 1000 for success; texts are NUL-terminated narrow (UTF-8) texts.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define IDSDK_EXPORT __declspec(dllexport)
#else
#define IDSDK_EXPORT __attribute__((visibility("default")))
#endif

// Memory that the caller owns and the SDK writes a text into.
struct IdsdkBufferRecord {
    char* data;
    std::int32_t size;
    std::int32_t reserved;
};

// Only the user identifier's buffer (bytes 8 to 23) is used; the rest stays zero.
struct IdsdkUserInfoRecord {
    std::uint8_t head[8];
    IdsdkBufferRecord userId;
    std::uint8_t tail[88];
};

static_assert(sizeof(IdsdkBufferRecord) == 16 && offsetof(IdsdkBufferRecord, size) == 8);
static_assert(sizeof(IdsdkUserInfoRecord) == 112 && offsetof(IdsdkUserInfoRecord, userId) == 8);

constexpr std::int32_t kIdsdkSuccess = 1000;
constexpr std::int32_t kIdsdkBooleanInitialized = 1;
constexpr std::int32_t kIdsdkBooleanSignedIn = 2;
constexpr std::int32_t kIdsdkLogoutFlags = 0x10000000;

extern "C" {
IDSDK_EXPORT std::int32_t idsdk_init();
IDSDK_EXPORT std::int32_t idsdk_deinit();
IDSDK_EXPORT bool idsdk_get_boolean(std::int32_t key);
IDSDK_EXPORT void* idsdk_create_product_config(const char* clientId, const char* scope);
IDSDK_EXPORT std::int32_t idsdk_set_product_line_name(void* config, const char* text);
IDSDK_EXPORT std::int32_t idsdk_set_product_release_id(void* config, const char* text);
IDSDK_EXPORT std::int32_t idsdk_set_product_build_id(void* config, const char* text);
IDSDK_EXPORT std::int32_t idsdk_set_product_config(std::int32_t flag, void* config);
IDSDK_EXPORT std::int32_t idsdk_set_server(std::int32_t server);
IDSDK_EXPORT std::int32_t idsdk_get_user_info(IdsdkUserInfoRecord* info);
IDSDK_EXPORT std::int32_t idsdk_get_token(IdsdkBufferRecord* token);
IDSDK_EXPORT std::int32_t idsdk_login();
IDSDK_EXPORT std::int32_t idsdk_logout(std::int32_t flags);
}
