// The SSO services interface table over the vendor's C++ classes. Each function calls the
// class member of its name, converts the texts between the table's UTF-16 and the vendor's
// wchar_t, and answers a failure (false, null or 0) for any exception the vendor's code throws.
// Processor faults are not exceptions here: they reach the wrapper's own fault guard.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ExceptionEdge.h"
#include "QuandrelWebServices.h"
#include "WideText.h"
#include "sso/SsoServicesInterface.h"

using Quandrel::WebServices::OAuth2Token;
using Quandrel::WebServices::OAuth2TokenSpec;
using Quandrel::WebServices::OAuth2TokenType;
using Quandrel::WebServices::Server;
using Quandrel::WebServices::WebServicesConfiguration;
using Quandrel::WebServices::WebServicesManager;
using Quandrel::WebServicesUI::WebServicesUIManager;
using tev::sso_shim::Answered;
using tev::sso_shim::Attempted;
using tev::sso_shim::BoundedLength;
using tev::sso_shim::ToUtf16;
using tev::sso_shim::ToWide;

// The objects the table hands out. The two managers' handles are the vendor's own pointers;
// the others own the vendor's object together with what the shim keeps for it.
struct QnSsoConfiguration {
    WebServicesConfiguration vendor;
    // A setter threw, so the configuration lacks what it was given and is never handed on.
    bool incomplete = false;
};

struct QnSsoTokenSpec {
    QnSsoTokenSpec(OAuth2TokenType type, const std::wstring& scope) : vendor(type, scope.c_str()) {}
    OAuth2TokenSpec vendor;
};

struct QnSsoToken {
    OAuth2Token vendor;
    // The token text in the table's form, kept as long as the table promises.
    mutable std::u16string text;
};

namespace {

// Longer than any token; a text without NUL this far is not taken.
constexpr std::size_t kMaxTokenUnits = std::size_t{1} << 20;

WebServicesManager* Vendor(QnSsoManager* manager) { return reinterpret_cast<WebServicesManager*>(manager); }

const WebServicesManager* Vendor(const QnSsoManager* manager) {
    return reinterpret_cast<const WebServicesManager*>(manager);
}

WebServicesUIManager* Vendor(QnSsoUIManager* manager) { return reinterpret_cast<WebServicesUIManager*>(manager); }

QnSsoManager* ManagerGetInstance() {
    return Answered<QnSsoManager*>(nullptr,
                                   [] { return reinterpret_cast<QnSsoManager*>(WebServicesManager::GetInstance()); });
}

void ManagerSetSupportFileSearchPaths(const char16_t* paths) {
    Attempted([&] { WebServicesManager::SetSupportFileSearchPaths(ToWide(paths).c_str()); });
}

bool ManagerSetConfiguration(QnSsoManager* manager, const QnSsoConfiguration* configuration) {
    if (!manager || !configuration || configuration->incomplete) return false;
    return Answered(false, [&] { return Vendor(manager)->SetConfiguration(configuration->vendor); });
}

bool ManagerSetServer(QnSsoManager* manager, std::int32_t server) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->SetServer(static_cast<Server>(server)); });
}

bool ManagerRestoreLogin(QnSsoManager* manager) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->RestoreLogin(); });
}

bool ManagerIsLoggedIn(const QnSsoManager* manager) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->IsLoggedIn(); });
}

bool ManagerIsLoginExpired(const QnSsoManager* manager) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->IsLoginExpired(); });
}

// The vendor writes into a buffer of its own form; what it wrote is handed on whatever its
// result, as the caller reads the buffer either way, but only whole and with its NUL.
std::int32_t ManagerGetUserId(const QnSsoManager* manager, char16_t* buffer, std::int32_t size) {
    if (!manager || !buffer || size <= 0) return 0;
    return Answered(std::int32_t{0}, [&]() -> std::int32_t {
        const auto capacity = static_cast<std::size_t>(size);
        std::vector<wchar_t> wide(capacity, L'\0');
        const int result = Vendor(manager)->GetUserId(wide.data(), size);
        const std::size_t length = BoundedLength(wide.data(), capacity);
        if (length == capacity) return 0;
        const std::u16string text = ToUtf16(wide.data(), length);
        if (text.size() >= capacity) return 0;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = u'\0';
        return result;
    });
}

bool ManagerGetOAuth2AccessToken(QnSsoManager* manager, const QnSsoTokenSpec* spec, QnSsoToken* token,
                                 QnSsoSignDataCallback callback, bool refreshIfExpired) {
    if (!manager || !spec || !token) return false;
    return Answered(false, [&] {
        token->text.clear();
        return Vendor(manager)->GetOAuth2AccessToken(spec->vendor, token->vendor, callback, refreshIfExpired);
    });
}

bool ManagerRefreshOAuth2Token(QnSsoManager* manager, const QnSsoTokenSpec* spec, bool force) {
    if (!manager || !spec) return false;
    return Answered(false, [&] { return Vendor(manager)->RefreshOAuth2Token(spec->vendor, force); });
}

bool ManagerLogout(QnSsoManager* manager) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->Logout(); });
}

QnSsoConfiguration* ConfigurationCreate() {
    return Answered<QnSsoConfiguration*>(nullptr, [] { return new QnSsoConfiguration(); });
}

void ConfigurationDestroy(QnSsoConfiguration* configuration) { delete configuration; }

// A setter that throws leaves the configuration incomplete.
template <typename Setter>
void Configure(QnSsoConfiguration* configuration, Setter setter) {
    if (!configuration) return;
    const bool done = Answered(false, [&] {
        setter(configuration->vendor);
        return true;
    });
    if (!done) configuration->incomplete = true;
}

void ConfigurationSetServer(QnSsoConfiguration* configuration, std::int32_t server) {
    Configure(configuration, [&](WebServicesConfiguration& vendor) { vendor.SetServer(static_cast<Server>(server)); });
}

void ConfigurationSetConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    Configure(configuration, [&](WebServicesConfiguration& vendor) { vendor.SetConsumerKey(ToWide(text).c_str()); });
}

void ConfigurationSetConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    Configure(configuration, [&](WebServicesConfiguration& vendor) { vendor.SetConsumerSecret(ToWide(text).c_str()); });
}

void ConfigurationSetOAuth2ConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    Configure(configuration,
              [&](WebServicesConfiguration& vendor) { vendor.SetOAuth2ConsumerKey(ToWide(text).c_str()); });
}

void ConfigurationSetOAuth2ConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    Configure(configuration,
              [&](WebServicesConfiguration& vendor) { vendor.SetOAuth2ConsumerSecret(ToWide(text).c_str()); });
}

QnSsoTokenSpec* TokenSpecCreate(std::int32_t type, const char16_t* scope) {
    return Answered<QnSsoTokenSpec*>(
        nullptr, [&] { return new QnSsoTokenSpec(static_cast<OAuth2TokenType>(type), ToWide(scope)); });
}

void TokenSpecDestroy(QnSsoTokenSpec* spec) { delete spec; }

QnSsoToken* TokenCreate() {
    return Answered<QnSsoToken*>(nullptr, [] { return new QnSsoToken(); });
}

void TokenDestroy(QnSsoToken* token) { delete token; }

bool TokenIsValid(const QnSsoToken* token) {
    if (!token) return false;
    return Answered(false, [&] { return token->vendor.IsValid(); });
}

// The text is converted into the token's own buffer, which the next call or the token's end
// replaces, as the table allows.
const char16_t* TokenGetToken(const QnSsoToken* token) {
    if (!token) return nullptr;
    return Answered<const char16_t*>(nullptr, [&]() -> const char16_t* {
        token->text.clear();
        const wchar_t* text = token->vendor.GetToken();
        if (!text) return nullptr;
        const std::size_t length = BoundedLength(text, kMaxTokenUnits);
        if (length == kMaxTokenUnits) return nullptr;
        token->text = ToUtf16(text, length);
        return token->text.c_str();
    });
}

bool UIInitializeWithTokenSpec(const QnSsoTokenSpec* spec) {
    if (!spec) return false;
    return Answered(false, [&] { return WebServicesUIManager::Initialize(spec->vendor); });
}

bool UIInitialize() {
    return Answered(false, [] { return WebServicesUIManager::Initialize(); });
}

bool UIIsInitialized() {
    return Answered(false, [] { return WebServicesUIManager::IsInitialized(); });
}

bool UIUninitialize() {
    return Answered(false, [] { return WebServicesUIManager::Uninitialize(); });
}

QnSsoUIManager* UIGetInstance() {
    return Answered<QnSsoUIManager*>(
        nullptr, [] { return reinterpret_cast<QnSsoUIManager*>(WebServicesUIManager::GetInstance()); });
}

bool UILogin(QnSsoUIManager* manager) {
    if (!manager) return false;
    return Answered(false, [&] { return Vendor(manager)->Login(); });
}

const QnSsoServicesInterface kInterface = {
    sizeof(QnSsoServicesInterface),
    ManagerGetInstance,
    ManagerSetSupportFileSearchPaths,
    ManagerSetConfiguration,
    ManagerSetServer,
    ManagerRestoreLogin,
    ManagerIsLoggedIn,
    ManagerIsLoginExpired,
    ManagerGetUserId,
    ManagerGetOAuth2AccessToken,
    ManagerRefreshOAuth2Token,
    ManagerLogout,
    ConfigurationCreate,
    ConfigurationDestroy,
    ConfigurationSetServer,
    ConfigurationSetConsumerKey,
    ConfigurationSetConsumerSecret,
    ConfigurationSetOAuth2ConsumerKey,
    ConfigurationSetOAuth2ConsumerSecret,
    TokenSpecCreate,
    TokenSpecDestroy,
    TokenCreate,
    TokenDestroy,
    TokenIsValid,
    TokenGetToken,
    UIInitializeWithTokenSpec,
    UIInitialize,
    UIIsInitialized,
    UIUninitialize,
    UIGetInstance,
    UILogin,
};

}  // namespace

extern "C" QNSSO_EXPORT const QnSsoServicesInterface* QnSSOServices_GetInterface() { return &kInterface; }
