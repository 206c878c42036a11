#include "Credentials.h"

#include <array>
#include <memory>
#include <vector>

#include "core/DeploymentSettings.h"
#include "sso/CryptorFactory.h"
#include "util/Text.h"

namespace Quandrel::WebServices::Standin {

using tev::Base64Decode;
using tev::GetDeploymentSetting;
using tev::Utf16ToUtf8;

namespace {

constexpr std::size_t kCredentialBytes = 128;
// The Base64 form of those bytes: 43 groups, the last with one '='.
constexpr std::size_t kCredentialTextLength = 172;

const char* SettingName(std::int32_t server, CredentialRole role) {
    static const char* const kNames[2][4] = {
        {"server0_consumer_key", "server0_consumer_secret", "server0_oauth2_consumer_key",
         "server0_oauth2_consumer_secret"},
        {"server1_consumer_key", "server1_consumer_secret", "server1_oauth2_consumer_key",
         "server1_oauth2_consumer_secret"},
    };
    return kNames[server == 1 ? 1 : 0][static_cast<int>(role)];
}

// Takes as long for a near miss as for a far one.
bool SameSecret(const std::uint8_t* candidate, std::size_t candidateLength, const std::string& expected) {
    if (candidateLength != expected.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < candidateLength; ++i) {
        difference |= static_cast<unsigned>(candidate[i] ^ static_cast<std::uint8_t>(expected[i]));
    }
    return difference == 0;
}

}  // namespace

bool IsExpectedCredential(const std::u16string& text, std::int32_t server, CredentialRole role) {
    if ((server != 0 && server != 1) || text.size() != kCredentialTextLength) return false;
    const std::string expected = GetDeploymentSetting(SettingName(server, role));
    if (expected.empty()) return false;
    std::vector<std::uint8_t> cipher;
    if (Base64Decode(Utf16ToUtf8(text), cipher) != kCredentialBytes) return false;
    std::array<std::uint8_t, kCredentialBytes> plain{};
    std::size_t written = 0;
    const std::shared_ptr<IRsaCryptor> cryptor = GetCryptor();
    if (!cryptor->RsaDecrypt(cipher.data(), cipher.size(), plain.data(), plain.size(), written)) return false;
    return SameSecret(plain.data(), written, expected);
}

}  // namespace Quandrel::WebServices::Standin
