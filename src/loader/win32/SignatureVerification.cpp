/*
 * Verifies a file's embedded Authenticode signatures through WinVerifyTrust. The constructor fills
 * one request record that all later calls reuse; each verification selects a signature index and
 * leaves a provider state handle in the record, from which the signer's name is read. The close
 * call releases that handle, so it must follow each verification, before the next one or
 * destruction, and come after any reading of the name.
 */
#include "loader/SignatureVerification.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include "loader/win32/WinTrustRecords.h"
#include "platform/win32/WideCast.h"

namespace tev {

// data points to file and settings, and file points to the characters of path, so a State must not
// be moved or copied, nor its path changed, once these are linked.
struct SignatureVerification::State {
    std::u16string path;
    WINTRUST_FILE_INFO file{};
    WinTrustSignatureSettings settings{};
    WinTrustData data{};
};

namespace {

std::uint32_t CallWinVerifyTrust(WinTrustData& data) {
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // The signed result becomes unsigned to match the usual hexadecimal form: -2146762496 becomes
    // 0x800B0100.
    return static_cast<std::uint32_t>(WinVerifyTrust(nullptr, &action, &data));
}

}  // namespace

SignatureVerification::SignatureVerification(const std::u16string& path) : SignatureVerification(path, path) {}

// The signatures are inside the file, so the content path is the file to verify.
SignatureVerification::SignatureVerification(const std::u16string&, const std::u16string& contentPath)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = contentPath;
    s.file.cbStruct = sizeof s.file;
    s.file.pcwszFilePath = platform::AsWide(s.path);
    s.settings.cbStruct = sizeof s.settings;
    // Restricts each call to the signature at dwIndex and asks for the number of secondary ones,
    // which arrives in cSecondarySigs.
    s.settings.dwFlags = kWssVerifySpecific | kWssGetSecondarySigCount;
    s.data.cbStruct = sizeof s.data;
    s.data.dwUIChoice = WTD_UI_NONE;
    s.data.fdwRevocationChecks = WTD_REVOKE_NONE;
    s.data.dwUnionChoice = WTD_CHOICE_FILE;
    s.data.pFile = &s.file;
    s.data.pSignatureSettings = &s.settings;
}

SignatureVerification::~SignatureVerification() = default;

std::uint32_t SignatureVerification::Verify(std::uint32_t index) {
    state_->data.hWVTStateData = nullptr;
    state_->data.dwStateAction = WTD_STATEACTION_VERIFY;
    state_->settings.dwIndex = index;
    return CallWinVerifyTrust(state_->data);
}

std::uint32_t SignatureVerification::Close() {
    state_->data.dwStateAction = WTD_STATEACTION_CLOSE;
    return CallWinVerifyTrust(state_->data);
}

std::uint32_t SignatureVerification::SecondarySignatureCount() const { return state_->settings.cSecondarySigs; }

SignerNameStatus SignatureVerification::ReadSignerName(std::u16string& name) const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state_->data.hWVTStateData);
    // Signer 0 with FALSE selects the signer itself rather than a countersigner, and certificate 0
    // is the signer's own, at the start of its chain.
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!certificate || !certificate->pCert) return SignerNameStatus::kNoCertificate;
    const DWORD length = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length == 0) return SignerNameStatus::kNoLength;
    std::u16string buffer(length, u'\0');
    const DWORD written = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                             platform::AsWide(buffer.data()), length);
    if (written == 0 || written > length) return SignerNameStatus::kNotRead;
    // Both lengths include the terminating zero: "Abc" reports 4 and is cut to 3. A certificate
    // without a name reports 1 and gives an empty name with kRead.
    buffer.resize(written - 1);
    name = buffer;
    return SignerNameStatus::kRead;
}

}  // namespace tev
