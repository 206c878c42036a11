#include "ProviderDiscovery.h"

#include <algorithm>
#include <string_view>

#include "ProviderHttp.h"
#include "SignatureCheck.h"
#include "Url.h"

namespace standin {

namespace {

bool ListHas(const rapidjson::Document& document, const char* name, const char* value, bool whenMissing) {
    const auto member = document.FindMember(name);
    if (member == document.MemberEnd()) return whenMissing;
    if (!member->value.IsArray()) return false;
    for (const auto& item : member->value.GetArray())
        if (item.IsString() && std::string(item.GetString(), item.GetStringLength()) == value) return true;
    return false;
}

// The listed algorithms this platform checks, in the document's order; RS256, which every
// provider must offer, when the document lists none. False for a list that is no list.
bool ReadIdTokenAlgorithms(const rapidjson::Document& document, std::vector<JwsAlgorithm>& algorithms) {
    algorithms.clear();
    const auto member = document.FindMember("id_token_signing_alg_values_supported");
    if (member == document.MemberEnd()) {
        algorithms.push_back(JwsAlgorithm::kRs256);
        return true;
    }
    if (!member->value.IsArray()) return false;
    for (const auto& item : member->value.GetArray()) {
        if (!item.IsString()) continue;
        const auto algorithm = JwsAlgorithmNamed(std::string_view(item.GetString(), item.GetStringLength()));
        if (algorithm && PlatformVerifies(*algorithm) &&
            std::find(algorithms.begin(), algorithms.end(), *algorithm) == algorithms.end())
            algorithms.push_back(*algorithm);
    }
    return true;
}

}  // namespace

Failure DiscoverProvider(const std::string& issuer, std::int64_t timeoutMs, const std::atomic<bool>* cancel,
                         ProviderEndpoints& endpoints) {
    endpoints = ProviderEndpoints{};
    const std::string where = issuer + (issuer.ends_with('/') ? "" : "/") + ".well-known/openid-configuration";
    HttpRequest request;
    request.url = where;
    request.timeoutMs = timeoutMs;
    request.cancel = cancel;
    request.headers.push_back("Accept: application/json");
    rapidjson::Document document;
    long status = 0;
    if (Failure failure = ExchangeJson(request, "the discovery document", kDiscoveryInvalid, status, document);
        failure.Failed())
        return failure;
    const std::string prefix = "the discovery document at " + where + " ";
    if (status != 200) return Fail(kDiscoveryInvalid, prefix + "answered " + std::to_string(status));

    endpoints.issuer = TextMember(document, "issuer");
    if (endpoints.issuer != issuer)
        return Fail(kDiscoveryInvalid, prefix + "names the issuer \"" + endpoints.issuer.substr(0, 200) +
                                           "\" instead of the configured one");
    struct Endpoint {
        const char* name;
        std::string* target;
        bool required;
    };
    const Endpoint fields[] = {{"authorization_endpoint", &endpoints.authorization, true},
                               {"token_endpoint", &endpoints.token, true},
                               {"jwks_uri", &endpoints.jwks, true},
                               {"revocation_endpoint", &endpoints.revocation, false}};
    for (const Endpoint& field : fields) {
        *field.target = TextMember(document, field.name);
        if (field.target->empty() && !field.required) continue;
        if (field.target->empty()) return Fail(kDiscoveryInvalid, prefix + "has no " + field.name);
        if (!IsPermittedEndpoint(*field.target))
            return Fail(kDiscoveryInvalid,
                        prefix + "gives a " + field.name + " that is neither https nor on this machine");
    }
    if (!ListHas(document, "response_types_supported", "code", false))
        return Fail(kDiscoveryInvalid, prefix + "does not offer the authorization code flow");
    if (!ListHas(document, "code_challenge_methods_supported", "S256", true))
        return Fail(kDiscoveryInvalid, prefix + "does not offer PKCE with S256");
    const auto iss = document.FindMember("authorization_response_iss_parameter_supported");
    endpoints.issuerInRedirect = iss != document.MemberEnd() && iss->value.IsBool() && iss->value.GetBool();
    if (!ReadIdTokenAlgorithms(document, endpoints.idTokenAlgorithms) || endpoints.idTokenAlgorithms.empty())
        return Fail(kDiscoveryInvalid, prefix + "lists no ID token signature algorithm that this platform checks");
    return {};
}

}  // namespace standin
