#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sso/SsoServicesInterface.h"
#include "sso/SsoServicesLibrary.h"

namespace Quandrel::WebServices {

// Kinds of OAuth2 token the SSO services issue; this library asks for user access tokens.
enum class OAuth2TokenType : std::int32_t {
    UserAccess = 2,
};

// What a token is asked for: its kind and scope. Created in the library, destroyed with it.
class OAuth2TokenSpec {
public:
    OAuth2TokenSpec(OAuth2TokenType type, const std::u16string& scope,
                    tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    ~OAuth2TokenSpec();
    OAuth2TokenSpec(const OAuth2TokenSpec&) = delete;
    OAuth2TokenSpec& operator=(const OAuth2TokenSpec&) = delete;

    const QnSsoTokenSpec* Handle() const { return handle_; }
    tev::SsoServicesLibrary& Library() const { return library_; }

private:
    tev::SsoServicesLibrary& library_;
    QnSsoTokenSpec* handle_;
};

// A token object of the library that a token request fills.
class OAuth2Token {
public:
    explicit OAuth2Token(tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    ~OAuth2Token();
    OAuth2Token(const OAuth2Token&) = delete;
    OAuth2Token& operator=(const OAuth2Token&) = delete;

    bool IsValid() const;
    // A copy of the token text; none when the library has none (a null text).
    std::optional<std::u16string> GetToken() const;

    QnSsoToken* Handle() const { return handle_; }

private:
    tev::SsoServicesLibrary& library_;
    QnSsoToken* handle_;
};

}  // namespace Quandrel::WebServices
