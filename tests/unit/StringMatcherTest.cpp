#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/StringMatcher.h"
#include "util/Text.h"

namespace {

std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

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
    for (const char16_t* list : {u"?a", u"(", u"a[", u"*.txt;+x"}) {
        const auto matcher = CreateWildCardMatcher(std::u16string(list));
        ASSERT_NE(matcher, nullptr) << Show(list);
        EXPECT_FALSE(matcher->IsValid()) << Show(list);
        for (const char16_t* text : {u"", u"a", u"?a", u"x.txt"}) EXPECT_EQ(matcher->Compare(text), 1) << Show(text);
    }
}

TEST(WildCardMatcher, NoListMakesNoMatcher) {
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
    matcher.SetPattern(u"x|y");
    EXPECT_EQ(matcher.Compare(u"Y"), 0);
    EXPECT_EQ(matcher.Compare(u"abc12"), 1);
    matcher.SetPattern(std::nullopt);
    EXPECT_EQ(matcher.Compare(u""), 0);
    EXPECT_EQ(StdStringMatcherRegEx().Compare(u"a"), 1);
}

}  // namespace
