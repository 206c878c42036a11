#include "sso/OAuth2Token.h"

#include <new>

namespace Quandrel::WebServices {

using Interface = QnSsoServicesInterface;

namespace {

// Longer than any token; a text without NUL this far is not taken.
constexpr std::size_t kMaxTokenUnits = 1 << 20;

struct TextExtent {
    const char16_t* text;
    std::size_t length;
};

// Runs inside the guard, so it builds nothing that has a destructor.
TextExtent MeasureText(const char16_t* text) {
    std::size_t length = 0;
    if (text) {
        while (length < kMaxTokenUnits && text[length] != 0) ++length;
    }
    return {text, length};
}

}  // namespace

OAuth2TokenSpec::OAuth2TokenSpec(OAuth2TokenType type, const std::u16string& scope, tev::SsoServicesLibrary& library)
    : library_(library),
      handle_(library.Call<&Interface::OAuth2TokenSpec_Create>("OAuth2TokenSpec::Create",
                                                               static_cast<std::int32_t>(type), scope.c_str())) {
    if (!handle_) throw std::bad_alloc();
}

OAuth2TokenSpec::~OAuth2TokenSpec() {
    library_.CallFromDestructor<&Interface::OAuth2TokenSpec_Destroy>("OAuth2TokenSpec::Destroy", handle_);
}

OAuth2Token::OAuth2Token(tev::SsoServicesLibrary& library)
    : library_(library), handle_(library.Call<&Interface::OAuth2Token_Create>("OAuth2Token::Create")) {
    if (!handle_) throw std::bad_alloc();
}

OAuth2Token::~OAuth2Token() {
    library_.CallFromDestructor<&Interface::OAuth2Token_Destroy>("OAuth2Token::Destroy", handle_);
}

bool OAuth2Token::IsValid() const {
    return library_.Call<&Interface::OAuth2Token_IsValid>("OAuth2Token::IsValid",
                                                          static_cast<const QnSsoToken*>(handle_));
}

std::optional<std::u16string> OAuth2Token::GetToken() const {
    // The text is the library's memory: it is measured under the same guard as the call.
    const TextExtent extent = library_.CallAndRead<&Interface::OAuth2Token_GetToken>(
        "OAuth2Token::GetToken", MeasureText, static_cast<const QnSsoToken*>(handle_));
    if (!extent.text || extent.length == kMaxTokenUnits) return std::nullopt;
    return std::u16string(extent.text, extent.length);
}

}  // namespace Quandrel::WebServices
