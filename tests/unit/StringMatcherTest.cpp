/*
 * Checks the matchers that compare a whole text with a wild card list or a regular expression,
 * ignoring letter case. A list is first turned into an expression by WildCardToRegEx, and Compare
 * then answers 0 for a match and 1 for anything else, including every text when the pattern was
 * refused. Fixed tables pin down the conversion and the matching, and random lists are held
 * against std::wregex as a reference. Further tests cover long names, huge repeat counts and
 * constructs that the matcher refuses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "util/LinearRegex.h"
#include "util/StringMatcher.h"
#include "util/Text.h"

namespace tev {

namespace {

std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

// UTF-16 units widened one by one: the tests' texts hold no surrogates.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Semicolons split the list, empty pieces are dropped, and each piece becomes a group joined to
// the next by "|". Only the star and the full stop are rewritten; all else passes through with its
// meaning in an expression, so "?" is a quantifier and not a wild card for one character.
TEST(WildCardToRegEx, TranslatesStarsAndFullStopsOnly) {
    const std::pair<std::optional<std::u16string>, std::u16string> cases[] = {
        {std::nullopt, u""},
        {u"", u""},
        {u"*.xml;*.txt", u"(.*\\.xml)|(.*\\.txt)"},
        {u"WebServicesCache.xml", u"(WebServicesCache\\.xml)"},
        {u";;*.txt;", u"(.*\\.txt)"},
        {u"a?c", u"(a?c)"},
    };
    for (const auto& [list, expected] : cases) EXPECT_EQ(Show(WildCardToRegEx(list)), Show(expected));
}

TEST(WildCardMatcher, MatchesWholeNamesInAnyLetterCase) {
    struct Case {
        const char16_t* list;
        const char16_t* text;
        bool matches;
    };
    // With "a?c" the "a" is optional, so "c" and "ac" match but "abc" does not. An empty list is a
    // valid pattern that matches the empty name alone.
    const Case cases[] = {
        {u"*.xml", u"a.xml", true},
        {u"*.xml", u"B.XML", true},
        {u"*.xml", u"a.xml.bak", false},
        {u"*.xml", u"axml", false},
        {u"*.xml;*.txt", u"c.txt", true},
        {u";*.txt;", u"c.txt", true},
        {u";*.txt;", u"c.xml", false},
        {u"", u"", true},
        {u"", u"a", false},
        {u"a?c", u"c", true},
        {u"a?c", u"ac", true},
        {u"a?c", u"abc", false},
        {u"WebServicesCache.xml", u"webservicescache.XML", true},
        {u"WebServicesCache.xml", u"WebServicesCacheAxml", false},
        {u"*.txt", u"\U0001F600.txt", true},
    };
    for (const Case& c : cases) {
        const StdStringMatcherWildCard matcher(c.list);
        EXPECT_TRUE(matcher.IsValid()) << Show(c.list);
        EXPECT_EQ(matcher.Compare(c.text), c.matches ? 0 : 1) << Show(c.list) << " / " << Show(c.text);
    }
}

TEST(WildCardMatcher, AnInvalidListMatchesNothingInsteadOfFailing) {
    // The pieces fail only once they are converted: "?a" becomes "(?a)", "(" leaves a group open,
    // "a[" leaves a class open, and "+x" has nothing to repeat. One bad piece spoils the whole
    // list: "x.txt" would match the first piece of the last list, yet it is answered with 1.
    for (const char16_t* list : {u"?a", u"(", u"a[", u"*.txt;+x"}) {
        const auto matcher = CreateWildCardMatcher(std::u16string(list));
        ASSERT_NE(matcher, nullptr) << Show(list);
        EXPECT_FALSE(matcher->IsValid()) << Show(list);
        for (const char16_t* text : {u"", u"a", u"?a", u"x.txt"}) EXPECT_EQ(matcher->Compare(text), 1) << Show(text);
    }
}

// Random lists, with every character the expression grammar knows, against random names:
// wherever std::wregex takes the converted list and finishes, the matcher must say the same.
// Names hold no line break, since there "*" is meant to match where "." does not.
TEST(WildCardMatcher, MatchesAsTheConvertedExpressionDoes) {
    const std::u16string listAlphabet = u"ab*.;?+|()[]{}^$\\-,1";
    const std::u16string nameAlphabet = u"aAb.-1x";
    // The fixed seed gives the same sequence of numbers in every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    auto pick = [&random](const std::u16string& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::vector<std::u16string> names = {u"", u"a.b", u"x.XML", u"ab", u"b..a"};
    for (int i = 0; i < 20; ++i) {
        std::u16string name;
        const auto length = std::uniform_int_distribution<int>(1, 7)(random);
        for (int k = 0; k < length; ++k) name += pick(nameAlphabet);
        names.push_back(name);
    }
    int valid = 0;
    for (int i = 0; i < 4000; ++i) {
        std::u16string list;
        const auto length = std::uniform_int_distribution<int>(1, 8)(random);
        for (int k = 0; k < length; ++k) list += pick(listAlphabet);
        // Stays empty when the standard library rejects the expression; that emptiness is then
        // compared with the matcher's own verdict.
        std::optional<std::wregex> standard;
        try {
            standard.emplace(Wide(WildCardToRegEx(list)),
                             std::regex_constants::ECMAScript | std::regex_constants::icase);
        } catch (const std::regex_error&) {
        }
        const StdStringMatcherWildCard matcher(list);
        // Back-references and counts beyond the bound are refused by the matcher alone.
        static const std::wregex refusable(LR"(\\[1-9]|\d{4,})");
        // Only the check of validity is left out for such lists, for example "a{1111}" with its
        // four digits. If both sides accept one, its matches are still compared below.
        if (!std::regex_search(Wide(list), refusable)) {
            EXPECT_EQ(matcher.IsValid(), standard.has_value()) << Show(list);
        }
        if (!standard || !matcher.IsValid()) continue;
        ++valid;
        for (const std::u16string& name : names)
            EXPECT_EQ(matcher.Compare(name) == 0, std::regex_match(Wide(name), *standard))
                << Show(list) << " / " << Show(name);
    }
    // Names are compared only for lists that both sides accept, so without this floor the test
    // could pass having compared next to nothing.
    EXPECT_GT(valid, 500);
}

TEST(WildCardMatcher, StarMatchesLineBreaksToo) {
    const StdStringMatcherWildCard matcher(u"*.txt;a*b");
    // U+2028 and U+2029 are line terminators in ECMAScript just as "\n" and "\r" are, so a plain
    // "." would stop at each of these names.
    for (const char16_t* name : {u"line\nbreak.txt", u"\r.txt", u"a\u2028b", u"a\u2029\nb", u"a\nb"})
        EXPECT_EQ(matcher.Compare(name), 0) << Show(name);
    EXPECT_EQ(matcher.Compare(u"a\nc"), 1);
    EXPECT_EQ(StdStringMatcherRegEx(u"a.b").Compare(u"a\nb"), 1) << "an expression keeps ECMAScript's full stop";
}

// Each of these backtracked for minutes, overflowed the stack or overflowed an int.
TEST(WildCardMatcher, CostsNoMoreThanTheNameItMatches) {
    // The name has no "b", so a backtracking matcher would try every way of sharing out the
    // letters among the stars before giving up. The name with a final "b" shows that the quick
    // answer is not simply a refusal.
    const StdStringMatcherWildCard stars(u"*a*a*a*a*a*a*b");
    EXPECT_EQ(stars.Compare(std::u16string(60, u'a')), 1);
    EXPECT_EQ(stars.Compare(std::u16string(60, u'a') + u"b"), 0);
    const StdStringMatcherWildCard more(u"*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_EQ(more.Compare(std::u16string(300, u'a')), 1);

    const StdStringMatcherWildCard any(u"*");
    // A matcher that recursed once for each character would run out of stack at such lengths.
    for (std::size_t length : {10000u, 200000u}) {
        EXPECT_EQ(any.Compare(std::u16string(length, u'x')), 0) << length;
        EXPECT_EQ(StdStringMatcherWildCard(u"*.txt").Compare(std::u16string(length, u'x') + u".txt"), 0) << length;
    }

    // 2147483648 is one more than a 32-bit int holds. 4294967297 is 2^32 + 1 and would wrap round
    // to 1, turning the last list into "a{0,1}"; that matches both "" and "a", which is why these
    // two texts are tried.
    for (const char16_t* list : {u"*+{30000}", u"a{99999999999999999999}", u"a{2147483648}", u"a{0,4294967297}"}) {
        const StdStringMatcherWildCard refused(list);
        EXPECT_FALSE(refused.IsValid()) << Show(list);
        EXPECT_EQ(refused.Compare(u""), 1) << Show(list);
        EXPECT_EQ(refused.Compare(u"a"), 1) << Show(list);
    }
    EXPECT_FALSE(StdStringMatcherRegEx(u"a{99999999999999999999}").IsValid());
    // The expression is nothing but letters, so its length, one past the limit, is the only ground
    // for refusal.
    EXPECT_FALSE(StdStringMatcherRegEx(std::u16string(LinearRegex::kMaxExpressionLength + 1, u'a')).IsValid());
}

TEST(RegExMatcher, RefusesWhatCannotBeMatchedInLinearTime) {
    // A back-reference and the two lookaheads are valid ECMAScript: "(a)\1" would match "aa" and
    // "(?=a)a" would match "a". They must be refused outright and not matched in part.
    for (const char16_t* expression : {u"(a)\\1", u"(?=a)a", u"(?!b)a"}) {
        const StdStringMatcherRegEx matcher(expression);
        EXPECT_FALSE(matcher.IsValid()) << Show(expression);
        EXPECT_EQ(matcher.Compare(u"a"), 1) << Show(expression);
        EXPECT_EQ(matcher.Compare(u"aa"), 1) << Show(expression);
    }
}

TEST(WildCardMatcher, NoListMakesNoMatcher) {
    // A missing list gives a null pointer, unlike an invalid one, which gives a matcher that
    // matches nothing. Callers have to check for null before they compare.
    EXPECT_EQ(CreateWildCardMatcher(std::nullopt), nullptr);
    const auto matcher = CreateWildCardMatcher(u"*.xml");
    ASSERT_NE(matcher, nullptr);
    EXPECT_EQ(matcher->Compare(u"x.XML"), 0);
}

TEST(RegExMatcher, UsesTheEcmaScriptGrammarAndReplacesItsPattern) {
    StdStringMatcherRegEx matcher(u"[a-c]+\\d{2}");
    EXPECT_EQ(matcher.Compare(u"abC12"), 0);
    EXPECT_EQ(matcher.Compare(u"abd12"), 1);
    EXPECT_EQ(matcher.Compare(u"xabc12"), 1) << "the whole text must match";
    // The new pattern takes the old one's place entirely: "abc12" matched no longer, and letter
    // case is still ignored.
    matcher.SetPattern(u"x|y");
    EXPECT_EQ(matcher.Compare(u"Y"), 0);
    EXPECT_EQ(matcher.Compare(u"abc12"), 1);
    // No pattern acts as the empty expression, which matches only the empty text. A matcher built
    // without a pattern likewise turns down "a".
    matcher.SetPattern(std::nullopt);
    EXPECT_EQ(matcher.Compare(u""), 0);
    EXPECT_EQ(StdStringMatcherRegEx().Compare(u"a"), 1);
}

}  // namespace

}  // namespace tev
