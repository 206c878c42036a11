/*
 * Wraps the library's manager handle and forwards calls to it through the function table. The
 * handle belongs to the library: nothing here destroys it. With a null handle the instance methods
 * return false or 0 without calling the library, so a caller that must tell a missing manager from
 * a refusal has to test the object itself.
 */
#include "sso/WebServicesManager.h"

#include "sso/OAuth2Token.h"
#include "sso/WebServicesConfiguration.h"

namespace Quandrel::WebServices {

using Interface = QnSsoServicesInterface;

// A null manager is never handed to the library.

WebServicesManager WebServicesManager::GetInstance(tev::SsoServicesLibrary& library) {
    // A null instance is wrapped like any other and does not throw. The library is asked each
    // time, so a new call notices when the instance has gone.
    return WebServicesManager(
        library, library.Call<&Interface::WebServicesManager_GetInstance>("WebServicesManager::GetInstance"));
}

void WebServicesManager::SetSupportFileSearchPaths(const std::u16string& paths, tev::SsoServicesLibrary& library) {
    // Needs no instance, which lets the adapter set the paths before the user-interface manager is
    // started.
    library.Call<&Interface::WebServicesManager_SetSupportFileSearchPaths>(
        "WebServicesManager::SetSupportFileSearchPaths", paths.c_str());
}

bool WebServicesManager::SetConfiguration(const WebServicesConfiguration& configuration) {
    // The same false stands for a missing manager and a refused configuration.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_SetConfiguration>("WebServicesManager::SetConfiguration",
                                                                           handle_, configuration.Handle());
}

bool WebServicesManager::SetServer(Server server) {
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_SetServer>("WebServicesManager::SetServer", handle_,
                                                                    static_cast<std::int32_t>(server));
}

bool WebServicesManager::RestoreLogin() {
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_RestoreLogin>("WebServicesManager::RestoreLogin", handle_);
}

bool WebServicesManager::IsLoggedIn() const {
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_IsLoggedIn>("WebServicesManager::IsLoggedIn",
                                                                     static_cast<const QnSsoManager*>(handle_));
}

bool WebServicesManager::IsLoginExpired() const {
    // A null manager reports neither a login nor an expired one, so the "not logged in and
    // expired" test in GetUserID would not catch it; that is why callers test for null first.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_IsLoginExpired>("WebServicesManager::IsLoginExpired",
                                                                         static_cast<const QnSsoManager*>(handle_));
}

std::int32_t WebServicesManager::GetUserId(char16_t* buffer, std::int32_t size) const {
    // 0 is also the table's failure value, so callers handle both cases alike; the buffer is left
    // untouched.
    if (!handle_) return 0;
    return library_->Call<&Interface::WebServicesManager_GetUserId>(
        "WebServicesManager::GetUserId", static_cast<const QnSsoManager*>(handle_), buffer, size);
}

bool WebServicesManager::GetOAuth2AccessToken(const OAuth2TokenSpec& spec, OAuth2Token& token,
                                              QnSsoSignDataCallback callback, bool refreshIfExpired) {
    // Both wrappers must stay alive during the call. The token comes back inside the token object,
    // while the returned bool tells only whether the call succeeded.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_GetOAuth2AccessToken>(
        "WebServicesManager::GetOAuth2AccessToken", handle_, spec.Handle(), token.Handle(), callback, refreshIfExpired);
}

bool WebServicesManager::RefreshOAuth2Token(const OAuth2TokenSpec& spec, bool force) {
    // Returns before the spec's handle is read, so nothing is refreshed without a manager.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_RefreshOAuth2Token>("WebServicesManager::RefreshOAuth2Token",
                                                                             handle_, spec.Handle(), force);
}

bool WebServicesManager::Logout() {
    // Signing out without a manager does nothing and returns false.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesManager_Logout>("WebServicesManager::Logout", handle_);
}

}  // namespace Quandrel::WebServices
