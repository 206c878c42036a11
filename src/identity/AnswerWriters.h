#pragma once

#include <string>

#include "json/JsonValue.h"
#include "json/TextValue.h"

namespace tev {

// The only writers of an identity answer's "user_info" and "access_token", so every back end
// gives the same shape and log lines.

// Replaces "user_info" with {provider_name, user_id, logged_in}; an absent or empty user
// identifier leaves the answer as it was.
void SetUserInfo(JsonValue& answer, const TextValue& userId, bool loggedIn, const std::string& providerName);

// Replaces "access_token"; an absent or empty token leaves the answer as it was. The token is
// never logged.
void SetAccessToken(JsonValue& answer, const TextValue& token);

}  // namespace tev
