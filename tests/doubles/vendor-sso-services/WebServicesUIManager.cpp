// WebServicesUIManager: the user interface, whose interactive sign-in completes from the local
// profile of the settings file (there is no screen to ask).
#include "ClassStates.h"
#include "ThrowingMembers.h"

namespace Quandrel::WebServicesUI {

namespace {

WebServices::Standin::ServicesCore& Core() { return WebServices::Standin::ServicesCore::Instance(); }

}  // namespace

using WebServices::ThrowIfNamed;

WebServicesUIManager::WebServicesUIManager() = default;

WebServicesUIManager::~WebServicesUIManager() = default;

bool WebServicesUIManager::Initialize(const WebServices::OAuth2TokenSpec& spec) {
    // Overloads share a name, so the parameter list tells them apart. It holds no comma, which
    // would split the entry in the environment variable.
    ThrowIfNamed("WebServicesUIManager::Initialize(const OAuth2TokenSpec&)");
    return Core().InitializeUserInterface(spec.state_);
}

bool WebServicesUIManager::Initialize() {
    ThrowIfNamed("WebServicesUIManager::Initialize()");
    // A null spec is how the core learns that no token was asked for; the other overload passes
    // its State.
    return Core().InitializeUserInterface(nullptr);
}

bool WebServicesUIManager::IsInitialized() {
    ThrowIfNamed("WebServicesUIManager::IsInitialized");
    return Core().IsUserInterfaceInitialized();
}

bool WebServicesUIManager::Uninitialize() {
    ThrowIfNamed("WebServicesUIManager::Uninitialize");
    return Core().UninitializeUserInterface();
}

WebServicesUIManager* WebServicesUIManager::GetInstance() {
    ThrowIfNamed("WebServicesUIManager::GetInstance");
    static WebServicesUIManager manager;
    // The object is built once, but it is handed out only while the core reports the interface as
    // initialised. Callers therefore need a successful Initialize first and must expect null after
    // Uninitialize.
    return Core().IsUserInterfaceInitialized() ? &manager : nullptr;
}

bool WebServicesUIManager::Login() {
    ThrowIfNamed("WebServicesUIManager::Login");
    // The sign-in's result lives in the core, where WebServicesManager::IsLoggedIn asks for it.
    return Core().InteractiveLogin();
}

}  // namespace Quandrel::WebServicesUI
