#include "ProviderHttp.h"

#include "JsonReading.h"
#include "Url.h"

namespace standin {

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

Failure ExchangeJson(const HttpRequest& request, const std::string& what, std::int32_t failureCode, long& status,
                     rapidjson::Document& document) {
    status = 0;
    if (!IsPermittedEndpoint(request.url))
        return Fail(failureCode,
                    what + " is at " + WithoutQuery(request.url) + ", which is neither https nor on this machine");
    HttpResponse response = SendHttpRequest(request);
    switch (response.outcome) {
        case HttpOutcome::kUnreachable:
            return Fail(kProviderUnreachable,
                        "the provider cannot be reached at " + WithoutQuery(request.url) + ": " + response.failure);
        case HttpOutcome::kTlsFailed:
            return Fail(kTlsCheckFailed, "the TLS connection to " + WithoutQuery(request.url) +
                                             " did not pass the certificate checks: " + response.failure);
        case HttpOutcome::kTooLarge:
            return Fail(failureCode, what + " at " + WithoutQuery(request.url) + " is larger than 1 MiB");
        case HttpOutcome::kAnswered:
            break;
    }
    status = response.status;
    const bool parsed = ParseJsonObject(response.body, document);
    std::fill(response.body.begin(), response.body.end(), '\0');
    if (!parsed)
        return Fail(failureCode, what + " at " + WithoutQuery(request.url) + " answered " +
                                     std::to_string(response.status) + " without a JSON object");
    return {};
}

std::string TextMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return {};
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::string OAuthErrorText(const std::string& text) {
    if (text.empty() || text.size() > 64) return {};
    for (char c : text)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return {};
    return text;
}

std::string OAuthErrorCode(const rapidjson::Value& object) { return OAuthErrorText(TextMember(object, "error")); }

}  // namespace standin
