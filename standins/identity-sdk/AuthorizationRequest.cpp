/*
 * Builds the URL that starts a sign-in in the browser and judges the HTTP request that comes back
 * from it. MakeAuthorizationRequest fills an AuthorizationRequest with fresh random texts; the
 * same object has to be kept and handed to ReadRedirect, which compares the returned state with
 * it. ReadRedirect makes its checks in a fixed order, and the first that fails settles the result.
 * Each result carries a complete HTTP answer for the browser, whatever its kind.
 */
#include "AuthorizationRequest.h"

#include <algorithm>

#include "Base64Url.h"
#include "ProviderHttp.h"
#include "Scope.h"
#include "SignatureCheck.h"
#include "Url.h"
#include "platform/SecureRandom.h"

namespace standin {

namespace {

// The 32 bytes become 43 characters without padding, within the 43 to 128 that PKCE allows for a
// verifier. On failure text is left as it was.
bool RandomText(std::string& text) {
    std::string bytes(32, '\0');
    if (!platform::FillSecureRandom(bytes.data(), bytes.size())) return false;
    text = Base64UrlEncode(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    return true;
}

// Equal texts, in a time that does not depend on where they first differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // Leaving early here depends on the length alone, and each state made by RandomText has the
    // same 43 characters.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // A differing bit, once set, stays set, so the loop runs to the end wherever the mismatch is.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The message goes into the HTML unescaped: callers pass fixed texts, never a value taken from the
// redirect.
std::string Page(int status, const char* reason, const std::string& message) {
    const std::string body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-in</title></head><body><p>" + message +
        "</p><p>You may close this window.</p></body></html>\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The first field of that name wins when it is repeated. The flag tells a missing field from an
// empty one, for which the returned text is the same.
std::string Field(const FormFields& fields, const std::string& name, bool& present) {
    present = false;
    for (const auto& [key, value] : fields)
        if (key == name) {
            present = true;
            return value;
        }
    return {};
}

}  // namespace

AuthorizationRequest::~AuthorizationRequest() { std::fill(codeVerifier.begin(), codeVerifier.end(), '\0'); }

RedirectResult::~RedirectResult() { std::fill(code.begin(), code.end(), '\0'); }

bool MakeAuthorizationRequest(const ProviderEndpoints& endpoints, const std::string& clientId, const std::string& scope,
                              const std::string& redirectUri, AuthorizationRequest& request) {
    // A failure here can leave the request partly filled, so it is of no use after false.
    if (!RandomText(request.state) || !RandomText(request.nonce) || !RandomText(request.codeVerifier)) return false;
    // The digest is taken over the verifier's 43 characters, not the random bytes behind them,
    // since the provider hashes the text it is later sent. Only the challenge goes into the URL.
    const std::string challenge = Sha256(request.codeVerifier);
    if (challenge.size() != 32) return false;
    request.redirectUri = redirectUri;
    FormFields query{{"response_type", "code"},
                     {"client_id", clientId},
                     {"redirect_uri", redirectUri},
                     {"scope", scope},
                     {"state", request.state},
                     {"nonce", request.nonce},
                     {"code_challenge", Base64UrlEncode(challenge)},
                     {"code_challenge_method", "S256"}};
    // A refresh token for offline access is only granted after consent is asked.
    if (ScopeHas(scope, "offline_access")) query.emplace_back("prompt", "consent");
    // An endpoint that already has a query, such as /authorize?p=1, is continued with "&", as a
    // second "?" would not start a new field.
    request.url = endpoints.authorization + (endpoints.authorization.find('?') == std::string::npos ? "?" : "&") +
                  EncodeForm(query);
    return true;
}

RedirectResult ReadRedirect(const std::string& head, const std::string& redirectPath,
                            const AuthorizationRequest& request, const ProviderEndpoints& endpoints) {
    RedirectResult result;
    // "GET <target> HTTP/1.1"
    const std::size_t lineEnd = head.find("\r\n");
    // Without a line end, lineEnd is npos and the whole head is taken as the line.
    const std::string line = head.substr(0, lineEnd);
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    const std::string method = line.substr(0, firstSpace);
    // The target lies between the first and the last space. A line with a single space, such as
    // "GET /cb", has both at the same place and gives an empty target.
    const std::string target = firstSpace == std::string::npos || lastSpace <= firstSpace
                                   ? ""
                                   : line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::size_t question = target.find('?');
    // Only the part before "?" is compared, so "/cb?code=x" matches "/cb". On a mismatch the kind
    // keeps its default, kOther.
    if (method != "GET" || target.substr(0, question) != redirectPath) {
        result.answer = Page(404, "Not Found", "This is not a page of the sign-in.");
        return result;
    }

    // Failure is assumed from here on; only a foreign state or an accepted code changes the kind.
    result.kind = RedirectResult::Kind::kFailure;
    FormFields fields;
    // A query that cannot be decoded is treated as an empty one and so ends as kForeign below, for
    // want of a state.
    if (question == std::string::npos || !DecodeForm(target.substr(question + 1), fields)) fields.clear();
    bool hasState = false;
    bool hasCode = false;
    bool hasError = false;
    bool hasIssuer = false;
    const std::string state = Field(fields, "state", hasState);
    const std::string code = Field(fields, "code", hasCode);
    const std::string error = Field(fields, "error", hasError);
    const std::string issuer = Field(fields, "iss", hasIssuer);
    // Comes before the issuer, error and code checks: otherwise a request that does not know the
    // state could end the sign-in with an error of its own.
    if (!hasState || !SameSecret(state, request.state)) {
        result.kind = RedirectResult::Kind::kForeign;
        result.failure =
            Fail(kStateMismatch, "the redirect to the listener carries a state that is not this sign-in's");
        result.answer = Page(400, "Bad Request", "Sign-in failed: this answer does not belong to the sign-in.");
        return result;
    }
    // An issuer that is present must match even if the provider did not announce it. One that was
    // announced but is missing reads as empty and fails against a non-empty issuer.
    if ((hasIssuer || endpoints.issuerInRedirect) && issuer != endpoints.issuer) {
        result.failure = Fail(kAuthorizationRefused, "the redirect to the listener names another issuer");
        result.answer = Page(400, "Bad Request", "Sign-in failed: the answer comes from another provider.");
        return result;
    }
    // An error takes precedence over a code in the same redirect.
    if (hasError) {
        const std::string errorCode = OAuthErrorText(error);
        if (error == "access_denied") {
            result.failure = Fail(kConsentRefused, "the user refused consent (access_denied)", true);
            result.answer = Page(200, "OK", "Sign-in cancelled.");
        } else {
            result.failure = Fail(kAuthorizationRefused,
                                  "the provider refused the authorization (" +
                                      (errorCode.empty() ? std::string("no error code") : errorCode) + ")",
                                  true);
            result.answer = Page(200, "OK", "Sign-in failed: the provider refused it.");
        }
        return result;
    }
    // An empty code, or one above 4096 characters, is handled like a missing one.
    if (!hasCode || code.empty() || code.size() > 4096) {
        result.failure =
            Fail(kAuthorizationRefused, "the redirect to the listener carries neither a code nor an error");
        result.answer = Page(400, "Bad Request", "Sign-in failed: the answer is incomplete.");
        return result;
    }
    result.kind = RedirectResult::Kind::kCode;
    result.code = code;
    result.answer = Page(200, "OK", "Signed in.");
    return result;
}

}  // namespace standin
