#pragma once

#include <cstdint>
#include <string>

namespace Quandrel::WebServices::Standin {

enum class CredentialRole { ConsumerKey, ConsumerSecret, OAuth2ConsumerKey, OAuth2ConsumerSecret };

// True when the text is the Base64 form of 128 bytes that the stand-in's private key deciphers
// to the credential its settings expect for that server and role.
bool IsExpectedCredential(const std::u16string& text, std::int32_t server, CredentialRole role);

}  // namespace Quandrel::WebServices::Standin
