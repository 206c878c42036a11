/*
 * Forwards the configuration's values to an object inside the SSO services library, passing its
 * handle as the first argument. The adapter creates one, fills it through the setters and gives
 * its handle to WebServicesManager::SetConfiguration.
 */
#include "sso/WebServicesConfiguration.h"

#include <new>

namespace Quandrel::WebServices {

using Interface = QnSsoServicesInterface;

WebServicesConfiguration::WebServicesConfiguration(tev::SsoServicesLibrary& library)
    : library_(library),
      handle_(library.Call<&Interface::WebServicesConfiguration_Create>("WebServicesConfiguration::Create")) {
    // Throwing here means the destructor never runs, so a null handle reaches neither Destroy nor
    // a setter.
    if (!handle_) throw std::bad_alloc();
}

WebServicesConfiguration::~WebServicesConfiguration() {
    // An exception leaving a destructor would end the process, so a failed release is only logged.
    library_.CallFromDestructor<&Interface::WebServicesConfiguration_Destroy>("WebServicesConfiguration::Destroy",
                                                                              handle_);
}

void WebServicesConfiguration::SetServer(Server server) {
    // The enumeration crosses the boundary as a plain 32-bit integer.
    library_.Call<&Interface::WebServicesConfiguration_SetServer>("WebServicesConfiguration::SetServer", handle_,
                                                                  static_cast<std::int32_t>(server));
}

void WebServicesConfiguration::SetConsumerKey(const std::u16string& text) {
    // No length is passed, so the library sees the text up to its first NUL, through a pointer
    // that holds only during the call.
    library_.Call<&Interface::WebServicesConfiguration_SetConsumerKey>("WebServicesConfiguration::SetConsumerKey",
                                                                       handle_, text.c_str());
}

void WebServicesConfiguration::SetConsumerSecret(const std::u16string& text) {
    library_.Call<&Interface::WebServicesConfiguration_SetConsumerSecret>("WebServicesConfiguration::SetConsumerSecret",
                                                                          handle_, text.c_str());
}

void WebServicesConfiguration::SetOAuth2ConsumerKey(const std::u16string& text) {
    // A library whose table lacks this member fails here, when it is called, and not at binding.
    library_.Call<&Interface::WebServicesConfiguration_SetOAuth2ConsumerKey>(
        "WebServicesConfiguration::SetOAuth2ConsumerKey", handle_, text.c_str());
}

void WebServicesConfiguration::SetOAuth2ConsumerSecret(const std::u16string& text) {
    library_.Call<&Interface::WebServicesConfiguration_SetOAuth2ConsumerSecret>(
        "WebServicesConfiguration::SetOAuth2ConsumerSecret", handle_, text.c_str());
}

}  // namespace Quandrel::WebServices
