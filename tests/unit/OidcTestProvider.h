#pragma once

// The real OpenID Connect provider of the sign-in tests (tests/oidc/provider.mjs under node),
// started for one test on 127.0.0.1 and stopped with it, and the scripted user agent that
// stands for the browser (tests/oidc/user-agent.mjs).
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/UnixSideProgram.h"

namespace oidc_testing {

struct ProviderOptions {
    int accessTokenTtlSeconds = 60;
    std::string idTokenAlgorithm = "RS256";
    // How the provider spoils the ID token of each code exchange: "audience", "nonce",
    // "signature", "issuer", "expired", "none-alg", "hs256", "deep-claims"; empty for none.
    std::string tamper;
    // The only ID token algorithms its discovery document lists, comma-separated; empty: every
    // one it can sign with.
    std::string advertisedAlgorithms;
    // The answer that is JSON nested 100 000 deep: "discovery", "keys" or "token"; empty: none.
    std::string deepJson;
    bool omitExpiresIn = false;
    bool jwtAccessTokens = false;
};

class OidcTestProvider {
public:
    // Why no provider can run here (no node, the test's node modules not installed); none when
    // one can.
    static std::optional<std::string> Unavailable();

    explicit OidcTestProvider(const ProviderOptions& options = {});
    ~OidcTestProvider();
    OidcTestProvider(const OidcTestProvider&) = delete;
    OidcTestProvider& operator=(const OidcTestProvider&) = delete;

    bool Running() const { return !issuer_.empty(); }
    const std::string& Issuer() const { return issuer_; }
    const std::string& ClientId() const { return clientId_; }

    // Ends the provider and waits until its port refuses connections.
    void Stop();

    // The provider's introspection of the token, asked as its resource server: an object with
    // "active" and, for an active token, "sub" and "client_id".
    rapidjson::Document Introspect(const std::string& token) const;

    // The user agent as a browser command of the stand-in's settings: the mode ("consent",
    // "refuse", "wrong-state", "ignore", "fail"), a file it reports each run to, and further
    // options ("--delay-ms", "--url-file").
    std::vector<std::string> UserAgent(const std::string& mode, const std::filesystem::path& report,
                                       const std::string& login = "alice",
                                       const std::vector<std::string>& options = {}) const;

private:
    testing_support::ScratchFolder folder_;
    std::unique_ptr<testing_support::StartedProgram> program_;
    std::string issuer_;
    std::string clientId_;
    std::string introspectionClientId_;
    std::string introspectionSecret_;
};

// A provider that answers its discovery document badly (tests/oidc/misbehaving-provider.mjs):
// the mode "trickle-head", "trickle-body", "silent" or "redirect".
class MisbehavingProvider {
public:
    explicit MisbehavingProvider(const std::string& mode);
    ~MisbehavingProvider();
    MisbehavingProvider(const MisbehavingProvider&) = delete;
    MisbehavingProvider& operator=(const MisbehavingProvider&) = delete;

    bool Running() const { return !issuer_.empty(); }
    const std::string& Issuer() const { return issuer_; }

private:
    testing_support::ScratchFolder folder_;
    std::unique_ptr<testing_support::StartedProgram> program_;
    std::string issuer_;
};

// The path of a script of tests/oidc as a program of the Unix side names it.
std::string OidcScript(const std::string& name);

}  // namespace oidc_testing
