// WebServicesConfiguration: a server's consumer credentials, collected until the manager is
// handed them.
#include "ClassStates.h"
#include "TextForms.h"
#include "ThrowingMembers.h"

namespace Quandrel::WebServices {

WebServicesConfiguration::WebServicesConfiguration() : state_(nullptr) {
    // Checked while state_ is still null, so a throw here leaves no State behind: the destructor
    // does not run for a half-built object.
    ThrowIfNamed("WebServicesConfiguration::WebServicesConfiguration");
    state_ = new State();
}

WebServicesConfiguration::~WebServicesConfiguration() { delete state_; }

void WebServicesConfiguration::SetServer(Server server) {
    ThrowIfNamed("WebServicesConfiguration::SetServer");
    state_->server = static_cast<int>(server);
}

void WebServicesConfiguration::SetConsumerKey(const wchar_t* text) {
    ThrowIfNamed("WebServicesConfiguration::SetConsumerKey");
    // Stores a converted copy, so the caller may reuse its buffer afterwards. Nothing is judged
    // here; the credentials reach the core's check only through
    // WebServicesManager::SetConfiguration.
    state_->consumerKey = CoreText(text);
}

void WebServicesConfiguration::SetConsumerSecret(const wchar_t* text) {
    ThrowIfNamed("WebServicesConfiguration::SetConsumerSecret");
    state_->consumerSecret = CoreText(text);
}

void WebServicesConfiguration::SetOAuth2ConsumerKey(const wchar_t* text) {
    ThrowIfNamed("WebServicesConfiguration::SetOAuth2ConsumerKey");
    // Held apart from the plain consumer key, so the two pairs can be set in either order without
    // one overwriting the other.
    state_->oauth2ConsumerKey = CoreText(text);
}

void WebServicesConfiguration::SetOAuth2ConsumerSecret(const wchar_t* text) {
    ThrowIfNamed("WebServicesConfiguration::SetOAuth2ConsumerSecret");
    state_->oauth2ConsumerSecret = CoreText(text);
}

}  // namespace Quandrel::WebServices
