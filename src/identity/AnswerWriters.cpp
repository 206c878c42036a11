/*
 * Writes sign-in results into a JSON answer; each function returns early on empty text, otherwise
 * sets its one member and logs that at info level.
 */
#include "identity/AnswerWriters.h"

#include "core/Logger.h"

namespace tev {

void SetUserInfo(JsonValue& answer, const TextValue& userId, bool loggedIn, const std::string& providerName) {
    if (userId.Text().empty()) return;
    JsonValue userInfo;
    userInfo["provider_name"] = JsonValue(TextValue(providerName));
    userInfo["user_id"] = JsonValue(userId);
    userInfo["logged_in"] = JsonValue(loggedIn);
    answer["user_info"] = userInfo;
    // The level is checked first so that the object is turned into text only when info logging is
    // on.
    if (IsLogEnabled(kLogInfo)) LogMessage(kLogInfo, "Got user_id %s", userInfo.ToString().CStr());
}

void SetAccessToken(JsonValue& answer, const TextValue& token) {
    if (token.Text().empty()) return;
    answer["access_token"] = JsonValue(token);
    LogMessage(kLogInfo, "Got access_token");
}

}  // namespace tev
