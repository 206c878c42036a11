/*
 * Builds a signed JWT by writing the claims as JSON, encoding header and claims, and appending an
 * HMAC over the two.
 */
#include "AccessToken.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Base64Url.h"
#include "StandInPlatform.h"

namespace standin {

namespace {

std::string ClaimsJson(const TokenClaims& claims) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto text = [&](const char* name, const std::string& value) {
        writer.Key(name);
        // The size is passed along so that a claim holding a NUL is not cut short there.
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    text("iss", claims.issuer);
    text("sub", claims.subject);
    text("aud", claims.audience);
    text("scope", claims.scope);
    writer.Key("iat");
    writer.Int64(claims.issuedAt);
    writer.Key("exp");
    writer.Int64(claims.expiresAt);
    text("jti", claims.tokenId);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string MakeAccessToken(const TokenClaims& claims, const std::vector<std::uint8_t>& key) {
    // The HMAC covers the encoded text with its dot, not the raw JSON, so the very string that was
    // signed has to go into the token.
    const std::string signedPart =
        Base64UrlEncode("{\"alg\":\"HS256\",\"typ\":\"JWT\"}") + "." + Base64UrlEncode(ClaimsJson(claims));
    const std::vector<std::uint8_t> signature = HmacSha256(key, signedPart);
    if (signature.empty()) return {};
    return signedPart + "." + Base64UrlEncode(std::string(signature.begin(), signature.end()));
}

}  // namespace standin
