#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Settings.h"
#include "StandInCodes.h"

namespace standin {

// What a product registered for token requests.
struct ProductConfig {
    std::string clientId;
    std::string scope;
    std::string productLineName;
    std::string releaseId;
    std::string buildId;
};

enum class Server : std::int32_t { kProduction = 0, kStaging = 1 };

struct SignInState {
    bool signedIn = false;
    std::string userId;
    // When the sign-in completed, in milliseconds since 1970 (wall clock, shared by processes).
    std::int64_t signedInAtMs = 0;
    // Nobody signed in because the last sign-in of this initialisation failed: its code.
    std::int32_t failure = kSuccess;
};

// Where the signed-in user comes from and who issues tokens. The exports make one per
// initialisation and call it from several threads at once, outside their own lock, since a call
// may wait for the network; a call or a sign-in still under way keeps it after the last
// de-initialisation.
class SignInProvider {
public:
    virtual ~SignInProvider() = default;
    // Start an interactive sign-in or sign-out that completes later; a code. The configuration
    // is the one tokens are made for (flag 0), null when there is none yet.
    virtual std::int32_t StartSignIn(const ProductConfig* tokenConfig) = 0;
    virtual std::int32_t StartSignOut() = 0;
    // The state now; a code (kSuccess, or why it cannot be read).
    virtual std::int32_t ReadState(SignInState& state) = 0;
    // A token for the configuration's client and scope; a code (not signed in, not ready yet...).
    virtual std::int32_t IssueToken(const ProductConfig& config, Server server, std::string& token) = 0;
};

// Signs in the user of a local profile file, keeps the state in the state folder, and issues
// tokens signed with a key of its own kept there.
std::unique_ptr<SignInProvider> MakeLocalProfileSignIn(const Settings& settings);

// Signs users in with the OpenID Connect provider of settings.openIdConnect (which must be set)
// and hands out the provider's access tokens.
std::shared_ptr<SignInProvider> MakeOpenIdConnectSignIn(const Settings& settings);

}  // namespace standin
