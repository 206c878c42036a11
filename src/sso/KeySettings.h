#pragma once

#include <string>

namespace Quandrel::WebServices {

// Names of the deployment's key settings.
inline constexpr char kPrivateKeyPieceSettings[3][18] = {"rsa_private_key_1", "rsa_private_key_2", "rsa_private_key_3"};
inline constexpr char kPublicKeySetting[] = "rsa_public_key";
inline constexpr char kAesKeySetting[] = "aes_key_encrypted";
inline constexpr char kAesIvSetting[] = "aes_iv_encrypted";

// The private key text is stored in three pieces and joined only when a cryptor is built.
bool BuildPrivateKeyText(std::string& out);

}  // namespace Quandrel::WebServices
