#pragma once

// What the objects of the vendor-style classes hold: the stand-in's own records, which its
// process-wide core (standins/sso-services/ServicesCore.h) works on.
#include <string>

#include "QuandrelWebServices.h"
#include "ServicesCore.h"

namespace Quandrel::WebServices {

struct WebServicesConfiguration::State : Standin::ConfigurationData {};

struct OAuth2TokenSpec::State : Standin::TokenSpecData {};

struct OAuth2Token::State : Standin::TokenData {
    // The token in the classes' form, which GetToken hands out.
    std::wstring wide;
};

}  // namespace Quandrel::WebServices
