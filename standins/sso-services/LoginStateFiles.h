#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices::Standin {

// An OAuth2 access token as the stand-in keeps it.
struct StoredToken {
    std::int32_t type = 0;
    std::string scope;
    std::string token;
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;

    // As the login cache reader has it: a token is good up to and including its expiry second.
    bool HasExpired(std::int64_t now) const { return now > expiresAt; }
};

// A user's sign-in on one server.
struct SignIn {
    std::string userId;
    std::int32_t server = 0;
    std::string displayName;
    std::string email;
    std::int64_t signedInAt = 0;
    // Signed in with OAuth2 available, which token requests need.
    bool oauth2 = false;
    std::vector<StoredToken> tokens;
};

// The file names the SSO services' peers know.
inline constexpr char16_t kLoginStateFileName[] = u"LoginState.xml";
inline constexpr char16_t kWebServicesCacheFileName[] = u"WebServicesCache.xml";

// "Production" for server 0, "Staging" for 1.
const char* ServerName(std::int32_t server);

// LoginState.xml lies directly in the state folder; each server's WebServicesCache.xml in
// Cache/<server name>/ below it.
std::u16string LoginStatePath(const std::u16string& stateFolder);
std::u16string WebServicesCachePath(const std::u16string& stateFolder, std::int32_t server);

// The sign-in that LoginState.xml holds; none when it holds none or is not a login state. A
// token that does not decipher is left out.
std::optional<SignIn> ReadLoginState(const std::u16string& stateFolder, IRsaCryptor& cryptor);

// Replaces LoginState.xml with one that holds the sign-in (null: nobody signed in), each token
// Base64 of its AES-256-CBC encipherment, for the user alone. False, with the file as it was,
// when it could not be written.
bool WriteLoginState(const std::u16string& stateFolder, const SignIn* signIn, IRsaCryptor& cryptor);

// Replaces the sign-in's server's WebServicesCache.xml with the user's profile. False when it
// could not be written (its folders included).
bool WriteWebServicesCache(const std::u16string& stateFolder, const SignIn& signIn);

// False when the file is there afterwards.
bool RemoveStateFile(const std::u16string& path);

// A state file moved out of the way under a temporary name beside it, so that a change of
// several files can be undone: the file is put back unless the change was saved and it was
// dropped. A kill leaves the temporary name, which the next change of that file removes.
class FileSetAside {
public:
    FileSetAside() = default;
    ~FileSetAside();
    FileSetAside(const FileSetAside&) = delete;
    FileSetAside& operator=(const FileSetAside&) = delete;

    // True when the file was moved aside or there was none; false when it is still there.
    bool MoveAside(const std::u16string& path);
    bool WasThere() const { return !aside_.empty(); }
    // Back in its place, over whatever took it meanwhile.
    bool PutBack();
    void Drop();

private:
    std::filesystem::path original_;
    std::filesystem::path aside_;
};

}  // namespace Quandrel::WebServices::Standin
