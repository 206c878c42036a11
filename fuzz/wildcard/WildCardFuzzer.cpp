// Wild-card lists and names: the list converts to the expression the rules give, matching never
// fails or hangs (libFuzzer's time limit), a list the matcher refuses matches nothing, and any
// other answers as the expression does wherever the expression itself can be run within bounds.
//
// Input: the list, a zero byte, then the name; both UTF-8.
#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "support/FuzzSupport.h"
#include "util/StringMatcher.h"
#include "util/Text.h"

namespace tev {

namespace {

// "*" becomes ".*", "." becomes "\.", other characters stay; each non-empty piece between
// semicolons is parenthesised and the pieces are joined with "|".
std::u16string ReferenceExpression(const std::u16string& list) {
    std::u16string expression;
    std::u16string piece;
    auto endPiece = [&] {
        if (piece.empty()) return;
        if (!expression.empty()) expression += u'|';
        expression += u'(' + piece + u')';
        piece.clear();
    };
    for (char16_t unit : list) {
        if (unit == u';')
            endPiece();
        else if (unit == u'*')
            piece += u".*";
        else if (unit == u'.')
            piece += u"\\.";
        else
            piece += unit;
    }
    endPiece();
    return expression;
}

// The standard expressions take wchar_t, which holds UTF-32 here: pairs of surrogates are
// joined, a lone one stays a unit of its own.
std::wstring Widen(const std::u16string& text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
        } else {
            wide += static_cast<wchar_t>(unit);
        }
    }
    return wide;
}

constexpr char16_t kLineTerminators[] = u"\n\r\u2028\u2029";
constexpr char16_t kStandIn = u'\uE000';

// "*" takes any character, line breaks included, where "." in the expression takes none. The
// name the expression is given has a private character in place of each line break; where
// the list can neither name that character nor a line break (no class, no escape), both
// answer alike.
bool ComparableName(const std::u16string& list, std::u16string& name) {
    if (name.find_first_of(kLineTerminators) == std::u16string::npos) return true;
    if (list.find_first_of(std::u16string(kLineTerminators) + u"[\\" + kStandIn) != std::u16string::npos) return false;
    for (char16_t& unit : name)
        if (std::u16string_view(kLineTerminators).find(unit) != std::u16string_view::npos) unit = kStandIn;
    return true;
}

// The product of every repetition count in the expression bounds how far its automaton grows.
bool RepetitionsWithin(const std::u16string& expression, unsigned long limit) {
    unsigned long product = 1;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] != u'{') continue;
        unsigned long largest = 0;
        unsigned long number = 0;
        std::size_t digits = 0;
        for (std::size_t k = i + 1; k < expression.size() && expression[k] != u'}'; ++k) {
            if (expression[k] >= u'0' && expression[k] <= u'9') {
                if (++digits > 3) return false;
                number = number * 10 + (expression[k] - u'0');
                largest = std::max(largest, number);
            } else {
                number = 0;
                digits = 0;
            }
        }
        product *= std::max(largest, 1ul);
        if (product > limit) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t split = input.find('\0');
    const std::u16string list = Utf8ToUtf16(input.substr(0, split));
    const std::u16string name = split == std::string::npos ? std::u16string() : Utf8ToUtf16(input.substr(split + 1));

    const std::u16string expression = WildCardToRegEx(list);
    fuzz::Check(expression == ReferenceExpression(list), "a list converts to the expression of the rules");
    const auto matcher = CreateWildCardMatcher(list);
    fuzz::Check(matcher != nullptr, "a list makes a matcher");
    const bool matched = matcher->Compare(name) == 0;
    if (!matcher->IsValid()) {
        fuzz::Check(!matched, "a list the matcher refuses matches nothing");
        return 0;
    }

    std::u16string comparedName = name;
    if (list.size() > 64 || name.size() > 256 || !ComparableName(list, comparedName) ||
        !RepetitionsWithin(expression, 256))
        return 0;
    // The same expression run by the standard library's automaton mode, which takes time in
    // proportion to the text and refuses only back-references.
    std::wregex reference;
    try {
        reference.assign(Widen(expression), std::regex_constants::ECMAScript | std::regex_constants::icase |
                                                std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
        fuzz::Fail(error.code() == std::regex_constants::error_complexity ? "a list with a back-reference is refused"
                                                                          : "a list that is no expression is refused");
    }
    fuzz::Check(matched == std::regex_match(Widen(comparedName), reference), "a list matches as its expression does",
                matched ? "matched, the expression does not" : "did not match, the expression does");
    return 0;
}

}  // namespace tev
