#include "AccessToken.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "StandInPlatform.h"

namespace standin {

namespace {

std::string ClaimsJson(const TokenClaims& claims) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto text = [&](const char* name, const std::string& value) {
        writer.Key(name);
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

std::string Base64UrlEncode(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        if (rest == 2) out += kAlphabet[(group >> 6) & 63];
    }
    return out;
}

std::string MakeAccessToken(const TokenClaims& claims, const std::vector<std::uint8_t>& key) {
    const std::string signedPart =
        Base64UrlEncode("{\"alg\":\"HS256\",\"typ\":\"JWT\"}") + "." + Base64UrlEncode(ClaimsJson(claims));
    const std::vector<std::uint8_t> signature = HmacSha256(key, signedPart);
    if (signature.empty()) return {};
    return signedPart + "." + Base64UrlEncode(std::string(signature.begin(), signature.end()));
}

}  // namespace standin
