// The stand-in's one export: the interface table over ServicesCore. No exception leaves a
// function of the table; a failure inside one answers false, null or 0.
#include <new>

#include "ServicesCore.h"
#include "UtcTime.h"
#include "sso/SsoServicesInterface.h"

using Quandrel::WebServices::Standin::ConfigurationData;
using Quandrel::WebServices::Standin::CurrentUnixTime;
using Quandrel::WebServices::Standin::ServicesCore;
using Quandrel::WebServices::Standin::TokenData;
using Quandrel::WebServices::Standin::TokenSpecData;

struct QnSsoManager {};
struct QnSsoUIManager {};
struct QnSsoConfiguration : ConfigurationData {};
struct QnSsoTokenSpec : TokenSpecData {};
struct QnSsoToken : TokenData {};

namespace {

QnSsoManager theManager;
QnSsoUIManager theUserInterface;

template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

ServicesCore& Core() { return ServicesCore::Instance(); }

QnSsoManager* ManagerGetInstance() { return &theManager; }

void ManagerSetSupportFileSearchPaths(const char16_t* paths) {
    Guarded(false, [&] {
        Core().SetSupportFileSearchPaths(Text(paths));
        return true;
    });
}

bool ManagerSetConfiguration(QnSsoManager* manager, const QnSsoConfiguration* configuration) {
    return manager && configuration && Guarded(false, [&] { return Core().SetConfiguration(*configuration); });
}

bool ManagerSetServer(QnSsoManager* manager, std::int32_t server) {
    return manager && Guarded(false, [&] { return Core().SetServer(server); });
}

bool ManagerRestoreLogin(QnSsoManager* manager) {
    return manager && Guarded(false, [&] { return Core().RestoreLogin(); });
}

bool ManagerIsLoggedIn(const QnSsoManager* manager) {
    return manager && Guarded(false, [&] { return Core().IsLoggedIn(); });
}

bool ManagerIsLoginExpired(const QnSsoManager* manager) {
    return !manager || Guarded(true, [&] { return Core().IsLoginExpired(); });
}

std::int32_t ManagerGetUserId(const QnSsoManager* manager, char16_t* buffer, std::int32_t size) {
    if (!manager) return 0;
    return Guarded(std::int32_t{0}, [&] { return Core().GetUserId(buffer, size); });
}

bool ManagerGetOAuth2AccessToken(QnSsoManager* manager, const QnSsoTokenSpec* spec, QnSsoToken* token,
                                 QnSsoSignDataCallback callback, bool refreshIfExpired) {
    if (!manager || !spec || !token) return false;
    return Guarded(false, [&] { return Core().GetOAuth2AccessToken(*spec, *token, callback, refreshIfExpired); });
}

bool ManagerRefreshOAuth2Token(QnSsoManager* manager, const QnSsoTokenSpec* spec, bool force) {
    return manager && spec && Guarded(false, [&] { return Core().RefreshOAuth2Token(*spec, force); });
}

bool ManagerLogout(QnSsoManager* manager) {
    return manager && Guarded(false, [&] { return Core().Logout(); });
}

QnSsoConfiguration* ConfigurationCreate() { return new (std::nothrow) QnSsoConfiguration(); }

void ConfigurationDestroy(QnSsoConfiguration* configuration) { delete configuration; }

void ConfigurationSetServer(QnSsoConfiguration* configuration, std::int32_t server) {
    if (configuration) configuration->server = server;
}

void SetText(QnSsoConfiguration* configuration, std::u16string ConfigurationData::*field, const char16_t* text) {
    if (!configuration) return;
    Guarded(false, [&] {
        configuration->*field = Text(text);
        return true;
    });
}

void ConfigurationSetConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    SetText(configuration, &ConfigurationData::consumerKey, text);
}

void ConfigurationSetConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    SetText(configuration, &ConfigurationData::consumerSecret, text);
}

void ConfigurationSetOAuth2ConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    SetText(configuration, &ConfigurationData::oauth2ConsumerKey, text);
}

void ConfigurationSetOAuth2ConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    SetText(configuration, &ConfigurationData::oauth2ConsumerSecret, text);
}

QnSsoTokenSpec* TokenSpecCreate(std::int32_t type, const char16_t* scope) {
    return Guarded(static_cast<QnSsoTokenSpec*>(nullptr), [&] {
        auto* spec = new QnSsoTokenSpec();
        spec->type = type;
        spec->scope = Text(scope);
        return spec;
    });
}

void TokenSpecDestroy(QnSsoTokenSpec* spec) { delete spec; }

QnSsoToken* TokenCreate() { return new (std::nothrow) QnSsoToken(); }

void TokenDestroy(QnSsoToken* token) { delete token; }

bool TokenIsValid(const QnSsoToken* token) {
    return token && token->text && !token->text->empty() && CurrentUnixTime() <= token->expiresAt;
}

const char16_t* TokenGetToken(const QnSsoToken* token) { return token && token->text ? token->text->c_str() : nullptr; }

bool UIInitializeWithTokenSpec(const QnSsoTokenSpec* spec) {
    return spec && Guarded(false, [&] { return Core().InitializeUserInterface(spec); });
}

bool UIInitialize() {
    return Guarded(false, [] { return Core().InitializeUserInterface(nullptr); });
}

bool UIIsInitialized() {
    return Guarded(false, [] { return Core().IsUserInterfaceInitialized(); });
}

bool UIUninitialize() {
    return Guarded(false, [] { return Core().UninitializeUserInterface(); });
}

QnSsoUIManager* UIGetInstance() {
    return Guarded(false, [] { return Core().IsUserInterfaceInitialized(); }) ? &theUserInterface : nullptr;
}

bool UILogin(QnSsoUIManager* manager) {
    return manager && Guarded(false, [] { return Core().InteractiveLogin(); });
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
