#include "AccessTokenLifetime.h"

#include <algorithm>

#include "Base64Url.h"
#include "JsonReading.h"

namespace standin {

namespace {

constexpr std::int64_t kRenewalMarginMs = 30000;

std::optional<std::int64_t> WholeSeconds(const rapidjson::Value& claims, const char* name) {
    const auto member = claims.FindMember(name);
    if (member == claims.MemberEnd() || !member->value.IsInt64()) return std::nullopt;
    return member->value.GetInt64();
}

// The JWT's lifetime in seconds; none for a token that is no JWT with an "exp".
std::optional<std::int64_t> JwtLifetimeSeconds(const std::string& token, std::int64_t nowSeconds) {
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const std::optional<std::string> payload = Base64UrlDecode(token.substr(first + 1, second - first - 1));
    rapidjson::Document claims;
    if (!payload || !ParseJsonObject(*payload, claims)) return std::nullopt;
    const std::optional<std::int64_t> expiresAt = WholeSeconds(claims, "exp");
    if (!expiresAt) return std::nullopt;
    // The provider's own clock, when it says when it issued the token, so that a difference
    // between the clocks does not count; else this machine's. Neither difference overflows:
    // both sides are checked to be within range first.
    const std::optional<std::int64_t> issuedAt = WholeSeconds(claims, "iat");
    const std::int64_t start = issuedAt && *issuedAt >= 0 && *issuedAt <= *expiresAt ? *issuedAt : nowSeconds;
    if (*expiresAt <= start) return 0;
    return std::min(*expiresAt - std::max<std::int64_t>(start, 0), kLongestTokenLifetimeSeconds);
}

}  // namespace

std::int64_t AccessTokenLifetimeMs(const std::string& accessToken, std::int64_t expiresInSeconds, std::int64_t nowMs,
                                   std::int64_t defaultLifetimeMs) {
    if (expiresInSeconds > 0) return std::min(expiresInSeconds, kLongestTokenLifetimeSeconds) * 1000;
    if (const auto seconds = JwtLifetimeSeconds(accessToken, nowMs / 1000)) return *seconds * 1000;
    return std::clamp<std::int64_t>(defaultLifetimeMs, 0, kLongestTokenLifetimeSeconds * 1000);
}

std::int64_t RenewalAgeMs(std::int64_t lifetimeMs) { return lifetimeMs - std::min(kRenewalMarginMs, lifetimeMs / 4); }

bool HasReachedAge(std::int64_t obtainedAtMs, std::int64_t nowMs, std::optional<std::int64_t> steadyAgeMs,
                   std::int64_t ageMs) {
    if (obtainedAtMs > nowMs || (steadyAgeMs && *steadyAgeMs >= ageMs)) return true;
    // Compared without subtracting what came from a file: the age is small, now is sane.
    return obtainedAtMs <= nowMs - ageMs;
}

}  // namespace standin
