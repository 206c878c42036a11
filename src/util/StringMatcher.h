#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tev {

// Answers whether a wide text matches; Compare gives 0 for a match, like a comparison.
class StdStringMatcher {
public:
    virtual std::int32_t Compare(const std::u16string& text) const = 0;
    virtual ~StdStringMatcher() = default;
};

// A whole-text match against an ECMAScript expression, letter case ignored, as std::wregex
// would give it, in time linear in the text (LinearRegex). An expression that does not
// compile, that exceeds LinearRegex's bounds or that holds a back-reference or a look-ahead
// makes a matcher that matches nothing (IsValid tells).
class StdStringMatcherRegEx : public StdStringMatcher {
public:
    explicit StdStringMatcherRegEx(const std::optional<std::u16string>& expression = std::nullopt);
    std::int32_t Compare(const std::u16string& text) const override;
    ~StdStringMatcherRegEx() override;

    StdStringMatcherRegEx(const StdStringMatcherRegEx&) = delete;
    StdStringMatcherRegEx& operator=(const StdStringMatcherRegEx&) = delete;

    void SetPattern(const std::optional<std::u16string>& expression);
    bool IsValid() const { return compiled_ != nullptr; }

protected:
    // With anyCharacterMatchesLineBreaks, "." matches line breaks too.
    StdStringMatcherRegEx(const std::optional<std::u16string>& expression, bool anyCharacterMatchesLineBreaks);

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
    bool anyCharacterMatchesLineBreaks_ = false;
};

// A matcher for a list of wild-card patterns separated by semicolons ("*.xml;*.txt"). It
// matches as the expression of WildCardToRegEx does, except that "*" matches any run of
// characters, line breaks included.
class StdStringMatcherWildCard : public StdStringMatcherRegEx {
public:
    explicit StdStringMatcherWildCard(const std::u16string& wildCards);
    ~StdStringMatcherWildCard() override;
};

// "*" becomes ".*", "." a literal full stop, other characters pass unchanged; each piece is
// parenthesised and the pieces joined with "|". Empty pieces are dropped.
std::u16string WildCardToRegEx(const std::optional<std::u16string>& wildCards);

// None for an absent list.
std::unique_ptr<StdStringMatcherWildCard> CreateWildCardMatcher(const std::optional<std::u16string>& wildCards);

}  // namespace tev
