// Sign-in against an OpenID Connect provider as a native application does it (RFC 8252): the
// authorization code flow with PKCE in the user's browser, the redirect caught by a listener on
// 127.0.0.1, the ID token validated before anyone counts as signed in. idsdk_login does the
// quick steps (discovery, listener, browser) and leaves the wait for the redirect, the code
// exchange and the validation to a thread of the sign-in's own, which outlives the request and
// the initialisation that started it; the session then lives in a protected file that every
// process of the user reads.
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "AccessTokenLifetime.h"
#include "AuthorizationRequest.h"
#include "BackgroundSignIn.h"
#include "Browser.h"
#include "IdToken.h"
#include "InterProcessLock.h"
#include "LoopbackListener.h"
#include "OidcSession.h"
#include "PrivateFiles.h"
#include "ProviderDiscovery.h"
#include "ProviderHttp.h"
#include "RedirectWait.h"
#include "Scope.h"
#include "SessionMemory.h"
#include "SignInProvider.h"
#include "StandInCodes.h"
#include "StandInLog.h"
#include "TokenEndpoint.h"
#include "platform/FileSystem.h"

namespace standin {

namespace {

constexpr char kLockFileName[] = "oidc-session.lock";
constexpr std::size_t kLongestUserId = 1024;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ValidUserId(const std::string& text) {
    return !text.empty() && text.size() <= kLongestUserId &&
           std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// What a sign-in under way holds between idsdk_login and its thread.
struct PendingSignIn {
    ProviderEndpoints endpoints;
    AuthorizationRequest request;
    std::unique_ptr<LoopbackListener> listener;
    std::unique_ptr<BrowserLaunch> browser;
};

// Shared with the sign-in's thread, which keeps it while it runs.
class OpenIdConnectSignIn : public SignInProvider, public std::enable_shared_from_this<OpenIdConnectSignIn> {
public:
    explicit OpenIdConnectSignIn(const Settings& settings)
        : settings_(settings),
          oidc_(*settings.openIdConnect),
          log_(settings.logFile),
          sessionPath_(settings.stateFolder / kOidcSessionFileName),
          lockPath_(settings.stateFolder / kLockFileName),
          memory_(SessionMemory::For(sessionPath_)) {}

    std::int32_t StartSignIn(const ProductConfig* tokenConfig) override {
        SignInState state;
        if (const std::int32_t code = ReadState(state); code != kSuccess) return code;
        if (state.signedIn) return kSuccess;
        // A sign-in under way gives way to this one.
        const std::uint64_t ticket = TheBackgroundSignIn().Begin();

        auto pending = std::make_unique<PendingSignIn>();
        if (Failure failure = Discover(pending->endpoints); failure.Failed()) return FailSignIn(ticket, failure);
        if (!EnsurePrivateFolder(settings_.stateFolder))
            return FailSignIn(ticket, Fail(kStateUnavailable, "the state folder cannot be made"));
        std::string reason;
        pending->listener = LoopbackListener::Open(reason);
        if (!pending->listener)
            return FailSignIn(ticket, Fail(kListenerFailed, "no listener for the redirect: " + reason));
        const std::string redirectUri =
            "http://127.0.0.1:" + std::to_string(pending->listener->Port()) + oidc_.redirectPath;
        const std::string scope = CombineScopes(oidc_.scope, tokenConfig ? tokenConfig->scope : std::string());
        if (!MakeAuthorizationRequest(pending->endpoints, oidc_.clientId, scope, redirectUri, pending->request))
            return FailSignIn(ticket, Fail(kInternalFailure, "no random bytes for the authorization request"));
        pending->browser = OpenBrowser(oidc_.browser, pending->request.url, reason);
        if (!pending->browser)
            return FailSignIn(ticket, Fail(kBrowserFailed, "the browser could not be opened: " + reason));
        log_.Info("sign-in: the browser was sent to " + WithoutQuery(pending->endpoints.authorization) +
                  "; waiting for the redirect to " + WithoutQuery(redirectUri));

        // The thread owns what the sign-in holds, and this provider, until it ends.
        std::shared_ptr<PendingSignIn> signIn(std::move(pending));
        if (!TheBackgroundSignIn().Run(
                ticket,
                [self = shared_from_this(), signIn](const StopRequest& stop) mutable {
                    return self->Run(std::move(signIn), stop);
                },
                reason))
            return FailSignIn(ticket, Fail(kInternalFailure, "the sign-in cannot wait for the redirect: " + reason));
        return kSuccess;
    }

    std::int32_t StartSignOut() override {
        // A sign-in under way ends unfinished; its thread says so.
        TheBackgroundSignIn().SignOut();
        OidcSession session;
        {
            const auto lock = LockFile(lockPath_, LockWaitMs());
            if (!lock) return Report("session: ", Fail(kStateUnavailable, "the session's lock cannot be had"));
            const FileRead read = CurrentSession(session, true);
            if (read == FileRead::kMissing) return kSuccess;
            if (!RemoveOidcSession(sessionPath_))
                return Report("sign-out: ", Fail(kStateUnavailable, "the session file cannot be removed"));
            memory_->Forget();
            if (read != FileRead::kRead) return kSuccess;
        }
        log_.Info("sign-out: " + session.userId + " signed out");
        if (!BelongsHere(session)) return kSuccess;
        Revoke(session);
        return kSuccess;
    }

    std::int32_t ReadState(SignInState& state) override {
        state = SignInState{};
        state.failure = LastFailure();
        OidcSession session;
        const FileRead read = CurrentSession(session, false);
        if (read == FileRead::kMissing) return kSuccess;
        if (read != FileRead::kRead) return kStateUnavailable;
        if (!BelongsHere(session)) return kSuccess;
        if (session.refreshToken.empty() && HasExpired(session)) return kSuccess;
        state = SignInState{true, session.userId, session.signedInAtMs, kSuccess};
        return kSuccess;
    }

    std::int32_t IssueToken(const ProductConfig&, Server, std::string& token) override {
        const auto lock = LockFile(lockPath_, LockWaitMs());
        if (!lock) return Report("session: ", Fail(kStateUnavailable, "the session's lock cannot be had"));
        OidcSession session;
        const FileRead read = CurrentSession(session, true);
        if (read == FileRead::kUnreadable) return kStateUnavailable;
        if (read == FileRead::kMissing || !BelongsHere(session)) return NotSignedIn();

        if (!session.accessToken.empty() && !IsDueForRenewal(session)) {
            token = session.accessToken;
            return kSuccess;
        }
        if (session.refreshToken.empty()) {
            RemoveOidcSession(sessionPath_);
            memory_->Forget();
            log_.Info("token: the access token expired and the provider gave no refresh token; signed out");
            return NotSignedIn();
        }
        return Renew(session, token);
    }

private:
    // Renews the session's access token with its refresh token, which the caller's session lock
    // keeps for this call alone, against other processes and the host's other threads alike.
    std::int32_t Renew(const OidcSession& current, std::string& token) {
        // Presenting a refresh token the provider has rotated already would end the whole
        // sign-in, including the renewal that replaced it.
        if (memory_->Spent(current.refreshToken))
            return Report("token: ",
                          Fail(kStateUnavailable, "the session holds a refresh token that was used already"));
        ProviderEndpoints endpoints;
        if (Failure failure = Discover(endpoints); failure.Failed()) return Report("token: ", failure);
        TokenSet tokens;
        const std::int64_t requestedAt = NowMs();
        Failure failure = RequestTokens(
            endpoints.token,
            {{"grant_type", "refresh_token"}, {"refresh_token", current.refreshToken}, {"client_id", oidc_.clientId}},
            oidc_.httpTimeoutMs, nullptr, "the refresh", tokens);
        if (failure.Failed()) {
            // A refusal ends the sign-in; a provider out of reach may answer later.
            if (failure.refusal) {
                RemoveOidcSession(sessionPath_);
                memory_->Forget();
                failure.text += "; signed out";
            }
            return Report("token: ", failure);
        }
        OidcSession renewed = current;
        renewed.accessToken = tokens.accessToken;
        if (!tokens.refreshToken.empty()) renewed.refreshToken = tokens.refreshToken;
        renewed.accessTokenObtainedAtMs = requestedAt;
        renewed.accessTokenLifetimeMs =
            AccessTokenLifetimeMs(tokens.accessToken, tokens.expiresInSeconds, requestedAt, DefaultLifetimeMs());
        // Providers that rotate refresh tokens have revoked the old one now. The renewal is kept
        // here first, so that a file that cannot be written (a full disk) costs nothing but a
        // later write: the spent token is never presented again.
        memory_->Renewed(current, renewed, false);
        token = renewed.accessToken;
        if (WriteOidcSession(sessionPath_, renewed)) {
            memory_->Written();
            log_.Info("token: the access token was renewed with the refresh token");
        } else {
            log_.Warn(
                "token: the access token was renewed with the refresh token, but the session cannot be written "
                "to the state folder; it is kept by this process and written at a later call");
        }
        return kSuccess;
    }

    // The session as this process knows it: the file's, or a renewal this process holds while
    // the file still has the session it was renewed from. That renewal is written under the
    // session's lock: the caller's (locked), or one had at once.
    FileRead CurrentSession(OidcSession& session, bool locked) {
        FileRead read = ReadOidcSession(sessionPath_, session);
        if (memory_->Overlay(read, session, locked)) {
            if (!locked) {
                // Read again under the lock: another process may have changed the file meanwhile.
                if (const auto lock = LockFile(lockPath_, 0)) return CurrentSession(session, true);
            } else if (WriteOidcSession(sessionPath_, session)) {
                memory_->Written();
                log_.Info("token: the renewed session was written to the state folder");
            }
            read = FileRead::kRead;
        }
        // A session of an older stand-in that was told no lifetime.
        if (read == FileRead::kRead && session.accessTokenLifetimeMs == 0)
            session.accessTokenLifetimeMs =
                AccessTokenLifetimeMs(session.accessToken, 0, session.accessTokenObtainedAtMs, DefaultLifetimeMs());
        return read;
    }

    bool IsDueForRenewal(const OidcSession& session) const {
        return HasReachedAge(session, RenewalAgeMs(session.accessTokenLifetimeMs));
    }
    bool HasExpired(const OidcSession& session) const { return HasReachedAge(session, session.accessTokenLifetimeMs); }
    bool HasReachedAge(const OidcSession& session, std::int64_t ageMs) const {
        return standin::HasReachedAge(session.accessTokenObtainedAtMs, NowMs(), memory_->SteadyAgeMs(session), ageMs);
    }

    std::int64_t DefaultLifetimeMs() const { return oidc_.defaultTokenLifetimeSeconds * 1000; }

    // The sign-in's thread: waits for the redirect, exchanges the code, validates the ID token
    // and keeps the session. Every way it ends is logged. Its failure code, or kSuccess.
    std::int32_t Run(std::shared_ptr<PendingSignIn> pending, const StopRequest& stop) {
        bool completed = false;
        const Failure failure = CompleteSignIn(*pending, stop, completed);
        pending.reset();
        // A request cut short by the stop is no failure of the sign-in.
        if (failure.Failed() && !stop.Requested()) {
            log_.Error("sign-in: " + failure.text);
            return failure.code;
        }
        if (!completed) log_.Info(std::string("sign-in: abandoned ") + stop.Why());
        return kSuccess;
    }

    Failure CompleteSignIn(PendingSignIn& pending, const StopRequest& stop, bool& completed) {
        const RedirectResult redirect =
            WaitForRedirect({*pending.listener, *pending.browser, pending.request, pending.endpoints,
                             oidc_.redirectPath, oidc_.signInTimeoutSeconds},
                            stop, log_);
        pending.listener.reset();
        if (redirect.kind == RedirectResult::Kind::kOther) return {};
        if (redirect.kind == RedirectResult::Kind::kFailure) return redirect.failure;

        TokenSet tokens;
        const std::int64_t requestedAt = NowMs();
        if (Failure failure = RequestTokens(pending.endpoints.token,
                                            {{"grant_type", "authorization_code"},
                                             {"code", redirect.code},
                                             {"redirect_uri", pending.request.redirectUri},
                                             {"client_id", oidc_.clientId},
                                             {"code_verifier", pending.request.codeVerifier}},
                                            oidc_.httpTimeoutMs, &stop.Flag(), "the code exchange", tokens);
            failure.Failed())
            return failure;
        if (stop.Requested()) return {};
        if (tokens.idToken.empty()) return Fail(kIdTokenInvalid, "the token endpoint gave no ID token");

        std::vector<PublicKey> keys;
        if (Failure failure = FetchKeys(pending.endpoints.jwks, stop, keys); failure.Failed()) return failure;
        IdTokenExpectations expected;
        expected.issuer = pending.endpoints.issuer;
        expected.clientId = oidc_.clientId;
        expected.nonce = pending.request.nonce;
        expected.algorithms = pending.endpoints.idTokenAlgorithms;
        expected.nowSeconds = NowMs() / 1000;
        expected.skewSeconds = oidc_.clockSkewSeconds;
        rapidjson::Document claims;
        const IdTokenCheck check = ValidateIdToken(tokens.idToken, keys, expected, claims);
        if (check != IdTokenCheck::kValid)
            return Fail(kIdTokenInvalid, std::string("the ID token is invalid: ") + DescribeIdTokenCheck(check));
        const std::string userId = TextMember(claims, oidc_.userClaim.c_str());
        if (!ValidUserId(userId))
            return Fail(kIdTokenInvalid,
                        "the ID token has no usable claim \"" + oidc_.userClaim + "\" to name the user");

        OidcSession session;
        session.issuer = pending.endpoints.issuer;
        session.clientId = oidc_.clientId;
        session.userId = userId;
        session.subject = TextMember(claims, "sub");
        session.refreshToken = tokens.refreshToken;
        session.accessToken = tokens.accessToken;
        session.signedInAtMs = NowMs();
        session.accessTokenObtainedAtMs = requestedAt;
        session.accessTokenLifetimeMs =
            AccessTokenLifetimeMs(tokens.accessToken, tokens.expiresInSeconds, requestedAt, DefaultLifetimeMs());
        {
            const auto lock = LockFile(lockPath_, LockWaitMs());
            // A sign-out or a new sign-in that came first wins; one that comes later sees this.
            if (lock && stop.Requested()) return {};
            if (!lock || !WriteOidcSession(sessionPath_, session))
                return Fail(kStateUnavailable, "the session cannot be written to the state folder");
            memory_->Forget();
            memory_->Obtained(session);
            completed = true;
        }
        log_.Info("sign-in: " + userId + " signed in with " + session.issuer +
                  (session.refreshToken.empty() ? " (no refresh token)" : ""));
        return {};
    }

    Failure FetchKeys(const std::string& jwksUri, const StopRequest& stop, std::vector<PublicKey>& keys) {
        HttpRequest request;
        request.url = jwksUri;
        request.timeoutMs = oidc_.httpTimeoutMs;
        request.cancel = &stop.Flag();
        request.headers.push_back("Accept: application/json");
        rapidjson::Document document;
        long status = 0;
        if (Failure failure = ExchangeJson(request, "the key set", kDiscoveryInvalid, status, document);
            failure.Failed())
            return failure;
        if (status != 200 || !ParseKeySet(document, keys))
            return Fail(kDiscoveryInvalid, "the key set at " + WithoutQuery(jwksUri) + " is not a usable JWKS");
        return {};
    }

    // The discovery document, read once per initialisation.
    Failure Discover(ProviderEndpoints& endpoints) {
        {
            std::lock_guard guard(mutex_);
            if (endpoints_) {
                endpoints = *endpoints_;
                return {};
            }
        }
        if (Failure failure = DiscoverProvider(oidc_.issuer, oidc_.httpTimeoutMs, nullptr, endpoints); failure.Failed())
            return failure;
        std::lock_guard guard(mutex_);
        endpoints_ = endpoints;
        return {};
    }

    // Revokes what the sign-in held where the provider offers it; the sign-out stands anyway.
    void Revoke(const OidcSession& session) {
        ProviderEndpoints endpoints;
        if (Failure failure = Discover(endpoints); failure.Failed()) {
            log_.Warn("sign-out: nothing revoked: " + failure.text);
            return;
        }
        if (endpoints.revocation.empty()) {
            log_.Info("sign-out: the provider offers no revocation");
            return;
        }
        struct Held {
            const std::string& token;
            const char* hint;
        };
        for (const Held& held :
             {Held{session.refreshToken, "refresh_token"}, Held{session.accessToken, "access_token"}}) {
            if (held.token.empty()) continue;
            if (Failure failure =
                    RevokeToken(endpoints.revocation, oidc_.clientId, held.token, held.hint, oidc_.httpTimeoutMs);
                failure.Failed())
                log_.Warn(std::string("sign-out: the ") + (held.hint[0] == 'r' ? "refresh" : "access") +
                          " token was not revoked: " + failure.text);
        }
        log_.Info("sign-out: the provider was asked to revoke the sign-in's tokens");
    }

    // A session of another provider or client (the settings changed) is nobody's here.
    bool BelongsHere(const OidcSession& session) const {
        return session.issuer == oidc_.issuer && session.clientId == oidc_.clientId;
    }

    std::int32_t NotSignedIn() {
        const std::int32_t failure = LastFailure();
        return failure != kSuccess ? failure : kNotSignedIn;
    }

    // A failure of the sign-in itself is also what later calls answer until the next one.
    std::int32_t FailSignIn(std::uint64_t ticket, const Failure& failure) {
        TheBackgroundSignIn().Fail(ticket, failure.code);
        return Report("sign-in: ", failure);
    }

    std::int32_t Report(const char* step, const Failure& failure) {
        log_.Error(step + failure.text);
        return failure.code;
    }

    int LockWaitMs() const { return static_cast<int>(std::min<std::int64_t>(oidc_.httpTimeoutMs * 2, 60000)); }

    // Kept for the process: a sign-in may fail after the initialisation that started it.
    std::int32_t LastFailure() { return TheBackgroundSignIn().LastFailure(); }

    const Settings settings_;
    const OpenIdConnectSettings oidc_;
    StandInLog log_;
    const std::filesystem::path sessionPath_;
    const std::filesystem::path lockPath_;
    const std::shared_ptr<SessionMemory> memory_;

    std::mutex mutex_;  // endpoints_, shared by the calls and the sign-in's thread
    std::optional<ProviderEndpoints> endpoints_;
};

}  // namespace

std::shared_ptr<SignInProvider> MakeOpenIdConnectSignIn(const Settings& settings) {
    return std::make_shared<OpenIdConnectSignIn>(settings);
}

}  // namespace standin
