#include "IdToken.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "Base64Url.h"
#include "JsonReading.h"
#include "ProviderHttp.h"
#include "SignatureCheck.h"

namespace standin {

namespace {

constexpr std::size_t kLargestIdToken = 16 * 1024;
constexpr std::size_t kSmallestRsaModulus = 256;  // 2048 bits
constexpr std::size_t kLargestRsaModulus = 1024;  // 8192 bits

std::string Decoded(const rapidjson::Value& key, const char* name) {
    const std::optional<std::string> bytes = Base64UrlDecode(TextMember(key, name));
    return bytes ? *bytes : std::string();
}

// Leading zero bytes carry no value; RSA's parameters may have them.
std::string WithoutLeadingZeros(std::string bytes) {
    const std::size_t first = bytes.find_first_not_of('\0');
    return first == std::string::npos ? std::string() : bytes.substr(first);
}

bool ParseObject(const std::string& part, rapidjson::Document& document) {
    const std::optional<std::string> bytes = Base64UrlDecode(part);
    if (!bytes) return false;
    return ParseJsonObject(*bytes, document);
}

bool IsText(const rapidjson::Value& value, const std::string& text) {
    return value.IsString() && std::string_view(value.GetString(), value.GetStringLength()) == text;
}

bool AudienceIsClient(const rapidjson::Value& claims, const std::string& clientId) {
    const auto aud = claims.FindMember("aud");
    if (aud == claims.MemberEnd()) return false;
    if (!IsText(aud->value, clientId)) {
        // Several audiences: every one must be this client, since no other is trusted.
        if (!aud->value.IsArray() || aud->value.Empty()) return false;
        for (const auto& item : aud->value.GetArray())
            if (!IsText(item, clientId)) return false;
    }
    // The party the token was issued to, when named, is this client too, whatever the audience.
    const auto azp = claims.FindMember("azp");
    return azp == claims.MemberEnd() || IsText(azp->value, clientId);
}

// The algorithm of an EC or OKP key's curve; null for a curve none of them uses.
const JwsAlgorithmFacts* CurveNamed(const std::string& kty, const std::string& crv) {
    for (const JwsAlgorithm algorithm :
         {JwsAlgorithm::kEs256, JwsAlgorithm::kEs384, JwsAlgorithm::kEs512, JwsAlgorithm::kEdDsa}) {
        const JwsAlgorithmFacts& facts = FactsOf(algorithm);
        if (kty == facts.keyType && crv == facts.curve) return &facts;
    }
    return nullptr;
}

bool Verify(JwsAlgorithm algorithm, const PublicKey& key, const std::string& data, const std::string& signature) {
    const std::string_view type = FactsOf(algorithm).keyType;
    if (type == "RSA") return VerifyRsa(algorithm, key.modulus, key.exponent, data, signature);
    if (type == "EC") return VerifyEcdsa(algorithm, key.x, key.y, data, signature);
    return VerifyEd25519(key.x, data, signature);
}

bool NumberClaim(const rapidjson::Value& claims, const char* name, std::int64_t& value) {
    const auto member = claims.FindMember(name);
    if (member == claims.MemberEnd()) return false;
    if (member->value.IsInt64()) {
        value = member->value.GetInt64();
        return true;
    }
    if (member->value.IsDouble() && member->value.GetDouble() > -9e15 && member->value.GetDouble() < 9e15) {
        value = static_cast<std::int64_t>(member->value.GetDouble());
        return true;
    }
    return false;
}

}  // namespace

bool ParseKeySet(const rapidjson::Value& document, std::vector<PublicKey>& keys) {
    keys.clear();
    if (!document.IsObject() || !document.HasMember("keys") || !document["keys"].IsArray()) return false;
    for (const auto& item : document["keys"].GetArray()) {
        if (!item.IsObject()) continue;
        const std::string use = TextMember(item, "use");
        if (!use.empty() && use != "sig") continue;
        PublicKey key;
        key.kid = TextMember(item, "kid");
        key.kty = TextMember(item, "kty");
        key.alg = TextMember(item, "alg");
        if (key.kty != "RSA") key.crv = TextMember(item, "crv");
        if (key.kty == "RSA") {
            key.modulus = WithoutLeadingZeros(Decoded(item, "n"));
            key.exponent = WithoutLeadingZeros(Decoded(item, "e"));
            if (key.modulus.size() < kSmallestRsaModulus || key.modulus.size() > kLargestRsaModulus ||
                key.exponent.empty() || key.exponent.size() > 4)
                continue;
        } else if (const JwsAlgorithmFacts* facts = CurveNamed(key.kty, key.crv)) {
            key.x = Decoded(item, "x");
            if (key.kty == "EC") key.y = Decoded(item, "y");
            if (key.x.size() != facts->keyBytes || (key.kty == "EC" && key.y.size() != facts->keyBytes)) continue;
        } else {
            continue;
        }
        keys.push_back(std::move(key));
    }
    return true;
}

const char* DescribeIdTokenCheck(IdTokenCheck check) {
    switch (check) {
        case IdTokenCheck::kValid:
            return "it is valid";
        case IdTokenCheck::kMalformed:
            return "it is not a well-formed JWT";
        case IdTokenCheck::kAlgorithm:
            return "its algorithm is none that the provider lists and this platform checks";
        case IdTokenCheck::kKey:
            return "no key of the provider's key set fits its header";
        case IdTokenCheck::kSignature:
            return "its signature does not verify";
        case IdTokenCheck::kIssuer:
            return "its issuer is not the provider";
        case IdTokenCheck::kAudience:
            return "its audience is not this client";
        case IdTokenCheck::kExpired:
            return "it has expired";
        case IdTokenCheck::kNotYetValid:
            return "it is not valid yet";
        case IdTokenCheck::kIssuedLater:
            return "it was issued in the future";
        case IdTokenCheck::kNonce:
            return "its nonce is not the sign-in's";
        case IdTokenCheck::kSubject:
            return "it names no subject";
    }
    return "an unknown check failed";
}

IdTokenCheck ValidateIdToken(const std::string& token, const std::vector<PublicKey>& keys,
                             const IdTokenExpectations& expected, rapidjson::Document& claims) {
    if (token.size() > kLargestIdToken) return IdTokenCheck::kMalformed;
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return IdTokenCheck::kMalformed;
    rapidjson::Document header;
    const std::optional<std::string> signature = Base64UrlDecode(token.substr(second + 1));
    if (!ParseObject(token.substr(0, first), header) ||
        !ParseObject(token.substr(first + 1, second - first - 1), claims) || !signature)
        return IdTokenCheck::kMalformed;

    const std::optional<JwsAlgorithm> algorithm = JwsAlgorithmNamed(TextMember(header, "alg"));
    if (!algorithm || !PlatformVerifies(*algorithm) || header.HasMember("crit") ||
        std::find(expected.algorithms.begin(), expected.algorithms.end(), *algorithm) == expected.algorithms.end())
        return IdTokenCheck::kAlgorithm;
    const JwsAlgorithmFacts& facts = FactsOf(*algorithm);
    const std::string kid = TextMember(header, "kid");
    const PublicKey* chosen = nullptr;
    int candidates = 0;
    for (const PublicKey& key : keys) {
        if (key.kty != facts.keyType || key.crv != facts.curve || (!key.alg.empty() && key.alg != facts.name)) continue;
        if (!kid.empty() && key.kid != kid) continue;
        chosen = &key;
        ++candidates;
    }
    // Without a key identifier only a single key of the type is unambiguous.
    if (!chosen || (kid.empty() && candidates > 1)) return IdTokenCheck::kKey;
    const std::string signedPart = token.substr(0, second);
    if (!Verify(*algorithm, *chosen, signedPart, *signature)) return IdTokenCheck::kSignature;

    if (TextMember(claims, "iss") != expected.issuer) return IdTokenCheck::kIssuer;
    if (!AudienceIsClient(claims, expected.clientId)) return IdTokenCheck::kAudience;
    // The claims may be any 64-bit number; now and the skew are small enough to move instead.
    std::int64_t expiresAt = 0;
    if (!NumberClaim(claims, "exp", expiresAt) || expiresAt <= expected.nowSeconds - expected.skewSeconds)
        return IdTokenCheck::kExpired;
    std::int64_t notBefore = 0;
    if (claims.HasMember("nbf") &&
        (!NumberClaim(claims, "nbf", notBefore) || notBefore > expected.nowSeconds + expected.skewSeconds))
        return IdTokenCheck::kNotYetValid;
    std::int64_t issuedAt = 0;
    if (!NumberClaim(claims, "iat", issuedAt) || issuedAt > expected.nowSeconds + expected.skewSeconds)
        return IdTokenCheck::kIssuedLater;
    if (TextMember(claims, "nonce") != expected.nonce || expected.nonce.empty()) return IdTokenCheck::kNonce;
    if (TextMember(claims, "sub").empty()) return IdTokenCheck::kSubject;
    return IdTokenCheck::kValid;
}

}  // namespace standin
