#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// The longest lifetime the stand-in takes from a provider.
constexpr std::int64_t kLongestTokenLifetimeSeconds = 366LL * 24 * 3600;

// How long an access token obtained at nowMs lives: what the token endpoint said (expiresIn,
// 0 when it said nothing); else, for a token that is a JWT, its "exp" less its "iat" (or less
// now, without an "iat"); else the default. Never more than kLongestTokenLifetimeSeconds, and
// 0 for a JWT that has expired already.
std::int64_t AccessTokenLifetimeMs(const std::string& accessToken, std::int64_t expiresInSeconds, std::int64_t nowMs,
                                   std::int64_t defaultLifetimeMs);

// The age at which a token of that lifetime is renewed: a quarter of its life before it ends,
// or 30 seconds before when that is sooner.
std::int64_t RenewalAgeMs(std::int64_t lifetimeMs);

// Whether a token obtained at obtainedAtMs (wall clock) has reached the age by now. A token
// obtained "later" than now has: the clock was set back since, and how long it has lived is
// unknown. steadyAgeMs, when known (this process obtained it), is its age by the monotonic
// clock, which no clock setting moves; the token has reached the age when either says so.
bool HasReachedAge(std::int64_t obtainedAtMs, std::int64_t nowMs, std::optional<std::int64_t> steadyAgeMs,
                   std::int64_t ageMs);

}  // namespace standin
