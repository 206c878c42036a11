/*
 * Posts forms to a provider's token and revocation endpoints and turns the answers into tokens or
 * a Failure. A token request goes through ExchangeJson, and its answer is then checked in steps:
 * status and error code, access token and type, refresh token, lifetime. Revocation calls
 * SendHttpRequest directly, so it checks the endpoint and sorts the outcomes itself.
 */
#include "TokenEndpoint.h"

#include <algorithm>

#include "AccessTokenLifetime.h"
#include "HttpClient.h"
#include "ProviderHttp.h"

namespace standin {

namespace {

constexpr std::size_t kLargestToken = 8 * 1024;

void Wipe(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

// Case does not matter: "Bearer" and "BEARER" both pass, an empty type does not.
bool IsBearer(const std::string& type) {
    std::string lower = type;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "bearer";
}

// Tokens are printable ASCII of a sane length (RFC 6750's b64token, and JWTs).
bool ValidToken(const std::string& token) {
    if (token.empty() || token.size() > kLargestToken) return false;
    // 0x21 to 0x7E pass. Spaces and line breaks do not, as they would break up a header that
    // carries the token.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

// Declaring a destructor leaves TokenSet without an implicit move: std::move on one copies the
// strings, and each copy runs this for its own.
TokenSet::~TokenSet() {
    Wipe(accessToken);
    Wipe(refreshToken);
    Wipe(idToken);
}

Failure RequestTokens(const std::string& endpoint, const FormFields& form, std::int64_t timeoutMs,
                      const std::atomic<bool>* cancel, const std::string& purpose, TokenSet& tokens) {
    HttpRequest request;
    request.url = endpoint;
    request.formBody = EncodeForm(form);
    request.timeoutMs = timeoutMs;
    request.cancel = cancel;
    request.headers.push_back("Accept: application/json");
    rapidjson::Document answer;
    long status = 0;
    Failure failure = ExchangeJson(request, "the token endpoint", kTokenEndpointRefused, status, answer);
    // Stands before the failure check so that both paths run it, and after the exchange, which
    // still reads the body.
    Wipe(request.formBody);
    if (failure.Failed()) return failure;
    const std::string error = OAuthErrorCode(answer);
    // An "error" member is a refusal even with status 200. HasMember needs a JSON object, so
    // ExchangeJson must have given one when it reports success.
    if (status != 200 || answer.HasMember("error")) {
        // The last argument is true for a 4xx status alone: 400 gives true, 503 or a 200 with an
        // error member gives false.
        return Fail(kTokenEndpointRefused,
                    "the token endpoint refused " + purpose + " (" + (error.empty() ? "no error code" : error) +
                        ", status " + std::to_string(status) + ")",
                    status >= 400 && status < 500);
    }
    // The members are filled before they are checked, so after a failure below the caller must not
    // use what tokens holds.
    tokens.accessToken = TextMember(answer, "access_token");
    tokens.refreshToken = TextMember(answer, "refresh_token");
    tokens.idToken = TextMember(answer, "id_token");
    if (!ValidToken(tokens.accessToken) || !IsBearer(TextMember(answer, "token_type")))
        return Fail(kTokenEndpointRefused,
                    "the token endpoint's answer to " + purpose + " holds no bearer access token");
    if (!tokens.refreshToken.empty() && !ValidToken(tokens.refreshToken))
        return Fail(kTokenEndpointRefused,
                    "the token endpoint's answer to " + purpose + " holds an invalid refresh token");
    const auto expires = answer.FindMember("expires_in");
    // Without the member, expiresInSeconds keeps the value it came in with, 0 in a fresh TokenSet.
    if (expires != answer.MemberEnd()) {
        // Only a whole JSON number counts: 3600 passes if it is within the limit, while 0, -1 and
        // the string "3600" are refused.
        if (!expires->value.IsInt64() || expires->value.GetInt64() <= 0 ||
            expires->value.GetInt64() > kLongestTokenLifetimeSeconds)
            return Fail(kTokenEndpointRefused,
                        "the token endpoint's answer to " + purpose + " has an invalid expires_in");
        tokens.expiresInSeconds = expires->value.GetInt64();
    }
    return {};
}

Failure RevokeToken(const std::string& endpoint, const std::string& clientId, const std::string& token,
                    const std::string& typeHint, std::int64_t timeoutMs) {
    HttpRequest request;
    request.url = endpoint;
    request.formBody = EncodeForm({{"token", token}, {"token_type_hint", typeHint}, {"client_id", clientId}});
    request.timeoutMs = timeoutMs;
    // SendHttpRequest itself takes plain http to any host, so the token is held back here unless
    // the endpoint is https or loopback.
    if (!IsPermittedEndpoint(request.url))
        return Fail(kDiscoveryInvalid, "the revocation endpoint is neither https nor on this machine");
    HttpResponse response = SendHttpRequest(request);
    Wipe(request.formBody);
    if (response.outcome == HttpOutcome::kUnreachable)
        return Fail(kProviderUnreachable,
                    "the provider cannot be reached at " + WithoutQuery(endpoint) + ": " + response.failure);
    if (response.outcome == HttpOutcome::kTlsFailed)
        return Fail(kTlsCheckFailed, "the TLS connection to " + WithoutQuery(endpoint) +
                                         " did not pass the certificate checks: " + response.failure);
    // An answer that was too large ends here too, as does any status other than 200. The body of
    // the answer is not looked at.
    if (response.outcome != HttpOutcome::kAnswered || response.status != 200)
        return Fail(kTokenEndpointRefused, "the revocation endpoint answered " + std::to_string(response.status), true);
    return {};
}

}  // namespace standin
