// OAuth2TokenSpec and OAuth2Token: what a token is asked for, and what a token request fills.
#include "ClassStates.h"
#include "TextForms.h"
#include "ThrowingMembers.h"
#include "UtcTime.h"

namespace Quandrel::WebServices {

// The spec only records what is asked for: the type as a plain int and the scope as the core's
// UTF-16.
OAuth2TokenSpec::OAuth2TokenSpec(OAuth2TokenType type, const wchar_t* scope) : state_(nullptr) {
    // Comes before the allocation, since a throwing constructor gets no destructor call to free
    // the State.
    ThrowIfNamed("OAuth2TokenSpec::OAuth2TokenSpec");
    state_ = new State();
    state_->type = static_cast<int>(type);
    state_->scope = CoreText(scope);
}

OAuth2TokenSpec::~OAuth2TokenSpec() { delete state_; }

OAuth2Token::OAuth2Token() : state_(nullptr) {
    ThrowIfNamed("OAuth2Token::OAuth2Token");
    state_ = new State();
}

OAuth2Token::~OAuth2Token() { delete state_; }

bool OAuth2Token::IsValid() const {
    ThrowIfNamed("OAuth2Token::IsValid");
    // The expiry second still counts: with expiresAt 1000 the token is valid at 1000 but not at
    // 1001.
    return state_->text && !state_->text->empty() && Standin::CurrentUnixTime() <= state_->expiresAt;
}

const wchar_t* OAuth2Token::GetToken() const {
    ThrowIfNamed("OAuth2Token::GetToken");
    // Points into this token's own text, so it lasts until GetOAuth2AccessToken next fills the
    // token or the token is destroyed.
    return state_->text ? state_->wide.c_str() : nullptr;
}

}  // namespace Quandrel::WebServices
