#pragma once

#include <rapidjson/document.h>

#include <string>

#include "HttpClient.h"
#include "SignInFailure.h"

namespace standin {

// The request's URL without its query, for a log line.
std::string WithoutQuery(const std::string& url);

// Sends the request (only to a permitted endpoint: https, or http to a loopback host) and
// parses the answer's body as a JSON object into document, whatever its status. A failure
// names `what` ("the discovery document", "the token endpoint"...): unreachable (1011), TLS
// (1012), or a body that is no JSON object (failureCode).
Failure ExchangeJson(const HttpRequest& request, const std::string& what, std::int32_t failureCode, long& status,
                     rapidjson::Document& document);

// The text of a JSON member, empty when it is missing or no string.
std::string TextMember(const rapidjson::Value& object, const char* name);

// An OAuth error code, when the text is one (the characters RFC 6749 allows, short); else empty,
// so that nothing else from outside reaches a log line.
std::string OAuthErrorText(const std::string& text);
// The answer's "error" as OAuthErrorText gives it.
std::string OAuthErrorCode(const rapidjson::Value& object);

}  // namespace standin
