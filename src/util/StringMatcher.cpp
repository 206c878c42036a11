/*
 * Matches whole texts against regular expressions or wild-card lists, with LinearRegex doing the
 * matching. SetPattern compiles an expression and Compare runs texts through the result; both
 * widen their UTF-16 input with ToRegexText first. The wild-card matcher is the same machine fed
 * by WildCardToRegEx. The compiled expression is the shared state: while it is null, Compare
 * reports no match.
 */
#include "util/StringMatcher.h"

#include "util/LinearRegex.h"

namespace tev {

// wchar_t is the character type the standard regex supports for wide text: UTF-16 on
// Windows, UTF-32 elsewhere, so the text is widened where the two differ.
struct StdStringMatcherRegEx::Compiled {
    std::unique_ptr<LinearRegex> expression;
};

namespace {

// Where wchar_t is wider than 16 bits, a surrogate pair must become one character, or "." would
// need two steps to pass it.
std::wstring ToRegexText(const std::u16string& text) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        return std::wstring(text.begin(), text.end());
    } else {
        std::wstring wide;
        wide.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t unit = text[i];
            const bool pairs = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                               text[i + 1] <= 0xDFFF;
            if (pairs) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment inside
                // the index consumes the second half, so the loop does not visit it again.
                wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
            } else {
                wide += static_cast<wchar_t>(unit);  // a lone surrogate stays a unit of its own
            }
        }
        return wide;
    }
}

}  // namespace

StdStringMatcherRegEx::StdStringMatcherRegEx(const std::optional<std::u16string>& expression) {
    SetPattern(expression);
}

StdStringMatcherRegEx::StdStringMatcherRegEx(const std::optional<std::u16string>& expression,
                                             bool anyCharacterMatchesLineBreaks)
    : anyCharacterMatchesLineBreaks_(anyCharacterMatchesLineBreaks) {
    // SetPattern reads the line-break flag, so the flag has to be set before this call.
    SetPattern(expression);
}

// Defined here because unique_ptr can delete Compiled only where that type is complete; the header
// merely declares it.
StdStringMatcherRegEx::~StdStringMatcherRegEx() = default;

void StdStringMatcherRegEx::SetPattern(const std::optional<std::u16string>& expression) {
    // Dropped first, so that a pattern that fails to compile does not leave the former one in
    // force.
    compiled_.reset();
    try {
        auto compiled =
            LinearRegex::Compile(ToRegexText(expression.value_or(std::u16string())), anyCharacterMatchesLineBreaks_);
        // Compiled is created only around a non-null expression, which lets Compare test compiled_
        // alone before it dereferences.
        if (compiled) compiled_ = std::make_unique<Compiled>(Compiled{std::move(compiled)});
    } catch (...) {
        // Running out of memory on a pattern must not end the process; the matcher then
        // matches nothing.
        compiled_.reset();
    }
}

std::int32_t StdStringMatcherRegEx::Compare(const std::u16string& text) const {
    if (!compiled_) return 1;
    try {
        return compiled_->expression->Matches(ToRegexText(text)) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

StdStringMatcherWildCard::StdStringMatcherWildCard(const std::u16string& wildCards)
    : StdStringMatcherRegEx(std::u16string(), true) {
    // Replaces the empty pattern given to the base; the line-break flag set there stays in force.
    SetPattern(WildCardToRegEx(wildCards));
}

StdStringMatcherWildCard::~StdStringMatcherWildCard() = default;

std::u16string WildCardToRegEx(const std::optional<std::u16string>& wildCards) {
    if (!wildCards) return {};
    std::u16string expression;
    std::size_t begin = 0;
    while (begin <= wildCards->size()) {
        std::size_t end = wildCards->find(u';', begin);
        if (end == std::u16string::npos) end = wildCards->size();
        if (end > begin) {
            // The bar is added only after an earlier piece, so ";*.a" gets no empty alternative in
            // front, which would match an empty text.
            if (!expression.empty()) expression += u'|';
            expression += u'(';
            for (std::size_t i = begin; i < end; ++i) {
                const char16_t unit = (*wildCards)[i];
                if (unit == u'*') {
                    expression += u".*";
                } else if (unit == u'.') {
                    expression += u"\\.";
                } else {
                    expression += unit;
                }
            }
            expression += u')';
        }
        // Steps over the semicolon, or past the size after the last piece, which ends the loop:
        // "*.xml;*.txt" is cut at 5 and 11 and gives "(.*\.xml)|(.*\.txt)".
        begin = end + 1;
    }
    return expression;
}

std::unique_ptr<StdStringMatcherWildCard> CreateWildCardMatcher(const std::optional<std::u16string>& wildCards) {
    // Only an absent list gives null; an empty one still gives a matcher, built on an empty
    // expression.
    if (!wildCards) return nullptr;
    return std::make_unique<StdStringMatcherWildCard>(*wildCards);
}

}  // namespace tev
