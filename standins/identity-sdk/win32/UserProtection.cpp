#include "UserProtection.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

namespace standin {

namespace {

std::optional<std::string> Take(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

}  // namespace

std::optional<std::string> ProtectForUser(const std::string& plain) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"QndlIdentitySDK-standin session", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return std::nullopt;
    return Take(out);
}

std::optional<std::string> UnprotectForUser(const std::string& protectedBytes) {
    DATA_BLOB in{static_cast<DWORD>(protectedBytes.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(protectedBytes.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return Take(out);
}

}  // namespace standin
