// WebServicesManager: the process-wide manager over the stand-in's core, whose rules it keeps
// (the consumer credentials checked, the caller authenticated through its signing callback
// before a token is handed out, the sign-in and the login cache files kept on disk).
#include <algorithm>
#include <string>

#include "ClassStates.h"
#include "TextForms.h"
#include "ThrowingMembers.h"

namespace Quandrel::WebServices {

namespace {

// Every forwarding member fetches the core here, so what one call sets, such as the configuration,
// is there for the next.
Standin::ServicesCore& Core() { return Standin::ServicesCore::Instance(); }

}  // namespace

WebServicesManager::WebServicesManager() = default;

WebServicesManager::~WebServicesManager() = default;

WebServicesManager* WebServicesManager::GetInstance() {
    // Stands before the static object, so a named GetInstance throws on each call, even after the
    // manager has been built.
    ThrowIfNamed("WebServicesManager::GetInstance");
    static WebServicesManager manager;
    return &manager;
}

void WebServicesManager::SetSupportFileSearchPaths(const wchar_t* paths) {
    ThrowIfNamed("WebServicesManager::SetSupportFileSearchPaths");
    Core().SetSupportFileSearchPaths(CoreText(paths));
}

bool WebServicesManager::SetConfiguration(const WebServicesConfiguration& configuration) {
    ThrowIfNamed("WebServicesManager::SetConfiguration");
    // The State derives from the core's ConfigurationData, so it is handed over directly, without
    // copying fields one by one.
    return Core().SetConfiguration(*configuration.state_);
}

bool WebServicesManager::SetServer(Server server) {
    ThrowIfNamed("WebServicesManager::SetServer");
    return Core().SetServer(static_cast<int>(server));
}

bool WebServicesManager::RestoreLogin() {
    ThrowIfNamed("WebServicesManager::RestoreLogin");
    return Core().RestoreLogin();
}

bool WebServicesManager::IsLoggedIn() const {
    ThrowIfNamed("WebServicesManager::IsLoggedIn");
    return Core().IsLoggedIn();
}

bool WebServicesManager::IsLoginExpired() const {
    ThrowIfNamed("WebServicesManager::IsLoginExpired");
    return Core().IsLoginExpired();
}

int WebServicesManager::GetUserId(wchar_t* buffer, int size) const {
    ThrowIfNamed("WebServicesManager::GetUserId");
    // The size must be ruled out first: a negative one would turn into a huge length in the cast
    // below.
    if (!buffer || size <= 0) return 0;
    std::u16string userId(static_cast<std::size_t>(size), u'\0');
    if (Core().GetUserId(userId.data(), size) == 0) return 0;
    // Cuts at the terminator: with size 8 and "bob", find gives 3. Without a terminator find gives
    // npos, and min keeps all 8 units.
    userId.resize(std::min(userId.find(u'\0'), userId.size()));
    const std::wstring wide = ClassText(userId);
    // The terminator needs room too: size 4 takes "bob", while "anna" returns 0 and leaves the
    // caller's buffer untouched.
    if (wide.size() >= static_cast<std::size_t>(size)) return 0;
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, buffer);
    return static_cast<int>(wide.size());
}

bool WebServicesManager::GetOAuth2AccessToken(const OAuth2TokenSpec& spec, OAuth2Token& token,
                                              SignDataFunction callback, bool refreshIfExpired) {
    ThrowIfNamed("WebServicesManager::GetOAuth2AccessToken");
    OAuth2Token::State& state = *token.state_;
    const bool obtained = Core().GetOAuth2AccessToken(*spec.state_, state, callback, refreshIfExpired);
    // Renewed whatever the core answered, so that GetToken, which tests text but returns wide,
    // does not hand out a previous request's token.
    state.wide = state.text ? ClassText(*state.text) : std::wstring();
    return obtained;
}

bool WebServicesManager::RefreshOAuth2Token(const OAuth2TokenSpec& spec, bool force) {
    ThrowIfNamed("WebServicesManager::RefreshOAuth2Token");
    return Core().RefreshOAuth2Token(*spec.state_, force);
}

bool WebServicesManager::Logout() {
    ThrowIfNamed("WebServicesManager::Logout");
    return Core().Logout();
}

}  // namespace Quandrel::WebServices
