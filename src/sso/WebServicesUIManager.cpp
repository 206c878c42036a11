/*
 * Forwards the sign-in window's calls to the SSO services library: each method names one interface
 * entry as the template argument of SsoServicesLibrary::Call and passes its own name as text along
 * with it. The static methods take the library from the caller or, for one Initialize, from the
 * token specification. GetInstance joins the library with the manager handle it returned, and
 * Login needs that pair.
 */
#include "sso/WebServicesUIManager.h"

namespace Quandrel::WebServicesUI {

using Interface = QnSsoServicesInterface;

bool WebServicesUIManager::Initialize(const WebServices::OAuth2TokenSpec& spec) {
    return spec.Library().Call<&Interface::WebServicesUIManager_InitializeWithTokenSpec>(
        "WebServicesUIManager::Initialize", spec.Handle());
}

bool WebServicesUIManager::Initialize(tev::SsoServicesLibrary& library) {
    return library.Call<&Interface::WebServicesUIManager_Initialize>("WebServicesUIManager::Initialize");
}

bool WebServicesUIManager::IsInitialized(tev::SsoServicesLibrary& library) {
    return library.Call<&Interface::WebServicesUIManager_IsInitialized>("WebServicesUIManager::IsInitialized");
}

bool WebServicesUIManager::Uninitialize(tev::SsoServicesLibrary& library) {
    return library.Call<&Interface::WebServicesUIManager_Uninitialize>("WebServicesUIManager::Uninitialize");
}

WebServicesUIManager WebServicesUIManager::GetInstance(tev::SsoServicesLibrary& library) {
    return WebServicesUIManager(
        library, library.Call<&Interface::WebServicesUIManager_GetInstance>("WebServicesUIManager::GetInstance"));
}

bool WebServicesUIManager::Login() {
    // GetInstance may have got a null handle; the library is then not called at all.
    if (!handle_) return false;
    return library_->Call<&Interface::WebServicesUIManager_Login>("WebServicesUIManager::Login", handle_);
}

}  // namespace Quandrel::WebServicesUI
