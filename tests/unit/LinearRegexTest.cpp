/*
 * Checks the linear-time matcher by using std::wregex as the oracle, so most expected results are
 * computed instead of written down. A fixed list of expressions and a random set both go through
 * one comparison helper, which compiles each expression with both engines, requires them to agree
 * on refusals apart from a few excused kinds, and then matches the same texts with both. A running
 * count of comparisons shows that enough expressions got as far as matching. The remaining tests
 * use hand-written expectations where the oracle cannot serve: the line-break option, the size
 * limits, and inputs on which backtracking would take too long or recurse too deeply.
 */
#include "util/LinearRegex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace tev {

namespace {

// The linear matcher is passed no flags, so agreement with this setting also requires it to ignore
// case and follow the ECMAScript grammar by itself.
constexpr auto kFlags = std::regex_constants::ECMAScript | std::regex_constants::icase;

std::string Show(const std::wstring& text) {
    std::string shown;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escape[16];
            // The longest result for a 32-bit value is three characters, eight digits, a brace and
            // the terminator: 13 of the 16 available.
            std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(c));
            shown += escape;
        }
    }
    return shown;
}

// What the standard engine says, or nothing when it refuses the expression.
std::optional<std::wregex> StandardRegex(const std::wstring& expression) {
    // The wregex constructor reports a malformed expression by throwing, which becomes an empty
    // optional here; exceptions of other types still reach the test.
    try {
        return std::wregex(expression, kFlags);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

// Refusals the standard engine does not share: back-references, look-aheads and counts beyond
// the bound. Textual, so it may excuse a little more than it must.
bool MayBeRefusedAlone(const std::wstring& expression) {
    // Searches anywhere in the expression. Any run of four digits is excused, so a{1000} would be
    // too, although the bounds test requires that one to compile.
    static const std::wregex refusable(LR"(\\[1-9]|\(\?[=!]|\d{4,})");
    return std::regex_search(expression, refusable);
}

// Compares the linear matcher with std::wregex on every text; short texts, so the
// backtracking engine always finishes.
void ExpectSameAsStandard(const std::wstring& expression, const std::vector<std::wstring>& texts, int& compared) {
    const auto standard = StandardRegex(expression);
    const auto linear = LinearRegex::Compile(expression, false);
    // Refusals are not symmetric: what the standard engine refuses, the linear one must refuse
    // too, with no exceptions, while a refusal by the linear one alone has to be an excused kind.
    // Neither path adds to the count.
    if (!standard) {
        EXPECT_EQ(linear, nullptr) << "accepted what std::wregex refuses: " << Show(expression);
        return;
    }
    if (!linear) {
        EXPECT_TRUE(MayBeRefusedAlone(expression)) << "refused: " << Show(expression);
        return;
    }
    for (const std::wstring& text : texts) {
        // Counts texts, not expressions, and adds up across calls through the caller's reference.
        ++compared;
        // regex_match needs the whole text to match, so Matches is held to the same rule: a does
        // not match ab.
        EXPECT_EQ(linear->Matches(text), std::regex_match(text, *standard))
            << Show(expression) << " against " << Show(text);
    }
}

const std::vector<std::wstring>& Texts() {
    // The NUL text is built by count because a literal holding just that character would convert
    // to an empty string. The characters beyond U+FFFF take one wchar_t or two depending on the
    // platform; comparing engines avoids fixing an answer for either.
    static const std::vector<std::wstring> texts = {
        L"",
        L"a",
        L"A",
        L"b",
        L"ab",
        L"AB",
        L"aa",
        L"aab",
        L"ba",
        L"abc",
        L"c",
        L"1",
        L"12",
        L"_",
        L" ",
        L"\t",
        L"\n",
        L"a\nb",
        L"\r",
        L".",
        L"\\",
        L"-",
        L"]",
        L"}",
        L"{",
        L"x.xml",
        L"y.TXT",
        L"xy",
        L"xxy",
        L"a.b.c",
        L"J",
        L"aaaa",
        L"abab",
        L"a b",
        L"\b",
        L"\x41",
        std::wstring(1, L'\0'),
        L"\u00E9",
        L"\u00C9",
        L"\u2028",
        L"\u0130",
        L"\u212A",
        L"k",
        L"\u00DF",
        L"\uFF21",
        L"I",
        L"\U0001F600",
        L"x\U0001F600y",
    };
    return texts;
}

TEST(LinearRegex, AgreesWithTheStandardEngineOnItsGrammarAndQuirks) {
    // clang-format off
    const wchar_t* expressions[] = {
        // Alternatives, groups and quantifiers, stacked and lazy ones included.
        L"", L"a", L"ab", L"a|b", L"a|", L"|", L"a||b", L"(a)", L"(?:ab)+", L"(a|b)*c", L"(a*)*b", L"(|a)+",
        L"(a|)*b?", L"a*+", L"a**", L"a*?", L"a+?", L"a??", L"a???", L"a{2}{2}", L"a{0}", L"a{0,0}", L"a{1,}",
        L"a{2,3}?", L"a{0,2}b", L"(ab){1,2}", L"x*?y", L"(a|ab)(c|bcd)", L"(a+|b)*", L"((a)|b)+", L"(a?){3}a{3}",
        L"(((a)))", L"(a)(b)(c)", L"(?:a|b|c|d)", L"a{1,3}a{1,3}", L"(a{2})*", L"([ab]{2})+", L"[ab]{0,}", L"(?:)",
        L"()", L"()*", L"(|)+",
        // Any character, and the wild-card matcher's expressions.
        L".", L".*", L".+b", L"\\.", L"\\\\.", L"(.*\\.xml)|(.*\\.txt)", L"x.y",
        // Bracket expressions.
        L"[a-c]+", L"[^a]", L"[]", L"[^]", L"[-a]", L"[a-]", L"[\\]]", L"[\\d-]", L"[a-c-e]", L"[--0]",
        L"[[:alpha:]]+", L"[[:digit:][:upper:]]", L"[[:w:]]", L"[[.a.]]", L"[[.-.]]", L"[[=a=]]", L"[[]", L"[a[]",
        L"[\\b]", L"[\\x41-\\x43]", L"[\\u00e9]", L"[\\w.]*", L"[^\\W_]", L"[\\s]", L"[\\cJ]", L"[\\0]", L"[\u212a]",
        // Escapes and assertions.
        L"\\d\\D", L"\\s", L"\\S", L"\\w+", L"\\W", L"\\bab\\b", L"a\\b", L"\\ba", L"a\\Bb", L"\\B", L"^a$", L"a^",
        L"$a", L"^", L"$", L"^$", L"(^a|b$)*", L"(^)*a", L"(\\b)+a", L"\\x41", L"\\u0042", L"\\cJ", L"\\c*", L"\\0",
        L"\\t", L"\\n", L"\\r", L"\\f", L"\\v", L"\\q", L"\\-", L"\\]", L"\\{", L"\\}", L"a}", L"]", L"}", L"a\\.b",
        L"\\\u212a",
        // Letter case beyond ASCII, and characters Windows narrows onto ASCII look-alikes.
        L"\\u00e9", L"\u00e9", L"\u00c9", L"\u00df", L"k", L"\u212a", L"\uff21", L"\u0130i", L"\U0001F600",
        // The standard engine refuses these; so must the linear one.
        L"a{,2}", L"a{2,1}", L"(", L")", L"?a", L"a{", L"a{1", L"a{1,2", L"a{x}", L"a{1,x}", L"{1}", L"[a", L"[z-a]",
        L"\\", L"\\x4", L"\\x4g", L"\\u123", L"(?<a)", L"(?", L"[[:foo:]]", L"[[.ab.]]", L"[[:alpha:]", L"*", L"a|*",
        L"+", L"(*)", L"^*", L"$+", L"\\b*", L"[\\w-a]", L"\\c", L"a{1}{", L"[\\B]",
        // Refused by the linear one alone.
        L"(a)\\1", L"(?=a)a", L"(?!b)a", L"a{1001}",
    };
    // clang-format on
    int compared = 0;
    for (const wchar_t* expression : expressions) ExpectSameAsStandard(expression, Texts(), compared);
    // Guards against passing with hardly anything compiled: with 48 texts, at least 105
    // expressions must be accepted by both engines (105 * 48 = 5040).
    EXPECT_GT(compared, 5000);
}

// Random strings over the grammar's characters: most do not compile, and both engines must
// agree on which do and on what those match.
TEST(LinearRegex, AgreesWithTheStandardEngineOnRandomExpressions) {
    const std::wstring alphabet = L"aAb.*+?()[]{}|^$\\-,12:d";
    const std::wstring textAlphabet = L"aAb.-1\n{";
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may yield other values under a different one.
    std::mt19937 random(20240611);
    // Captures the generator by reference so that each call advances it. The source string must
    // not be empty, or size() - 1 would wrap around.
    auto pick = [&random](const std::wstring& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::vector<std::wstring> texts = {L""};
    for (int i = 0; i < 23; ++i) {
        std::wstring text;
        const auto length = std::uniform_int_distribution<int>(1, 6)(random);
        for (int k = 0; k < length; ++k) text += pick(textAlphabet);
        texts.push_back(text);
    }
    int compared = 0;
    for (int i = 0; i < 6000; ++i) {
        std::wstring expression;
        const auto length = std::uniform_int_distribution<int>(1, 9)(random);
        for (int k = 0; k < length; ++k) expression += pick(alphabet);
        ExpectSameAsStandard(expression, texts, compared);
    }
    // The empty text and 23 random ones make 24, so at least 417 of the 6000 expressions must
    // compile in both engines (417 * 24 = 10008).
    EXPECT_GT(compared, 10000);
}

TEST(LinearRegex, AnyCharacterCanBeMadeToMatchLineBreaks) {
    const auto ecma = LinearRegex::Compile(L"a.b", false);
    const auto all = LinearRegex::Compile(L"a.b", true);
    ASSERT_NE(ecma, nullptr);
    ASSERT_NE(all, nullptr);
    for (const wchar_t* text : {L"a\nb", L"a\rb", L"a\u2028b", L"a\u2029b"}) {
        EXPECT_FALSE(ecma->Matches(text)) << Show(text);
        EXPECT_TRUE(all->Matches(text)) << Show(text);
    }
    // U+0085 is not a line terminator in ECMAScript, so the dot matches it even without the
    // option.
    EXPECT_TRUE(ecma->Matches(L"a\u0085b"));
}

TEST(LinearRegex, BoundsRefuseWhatWouldOverflowTheStandardCompiler) {
    const std::wstring atLength(LinearRegex::kMaxExpressionLength, L'a');
    EXPECT_NE(LinearRegex::Compile(atLength, false), nullptr);
    EXPECT_EQ(LinearRegex::Compile(atLength + L"a", false), nullptr);

    EXPECT_NE(LinearRegex::Compile(L"a{1000}", false), nullptr);
    EXPECT_NE(LinearRegex::Compile(L"a{2,1000}", false), nullptr);
    // The first four expressions exceed the count limit of 1000, with values chosen to overflow
    // narrow integers as well: 4294967296 would wrap to 0 in 32 bits. In the last two each count
    // is allowed, but they expand to 5000 and 4100 characters, so the expanded size must be
    // bounded too.
    for (const wchar_t* expression : {L"a{1001}", L"a{1,1001}", L"a{99999999999999999999}", L"a{0,4294967296}",
                                      L"(.*+{30000})", L"(a{1000}){5}", L"(a{1000}b{1000}){2}c{100}"})
        EXPECT_EQ(LinearRegex::Compile(expression, false), nullptr) << Show(expression);

    // The limit is inclusive and applies both to nested groups and to quantifiers stacked on one
    // atom.
    const int nesting = LinearRegex::kMaxNesting;
    EXPECT_NE(LinearRegex::Compile(std::wstring(nesting, L'(') + L"a" + std::wstring(nesting, L')'), false), nullptr);
    EXPECT_EQ(LinearRegex::Compile(std::wstring(nesting + 1, L'(') + L"a" + std::wstring(nesting + 1, L')'), false),
              nullptr);
    EXPECT_NE(LinearRegex::Compile(L"a" + std::wstring(nesting, L'*'), false), nullptr);
    EXPECT_EQ(LinearRegex::Compile(L"a" + std::wstring(nesting + 1, L'*'), false), nullptr);
}

TEST(LinearRegex, CostGrowsWithTheTextNotExponentially) {
    // No timer is used: a backtracking matcher would try the many ways to divide the 200 letters
    // among the stars before failing for lack of a b, and the test would appear to hang.
    const auto stars = LinearRegex::Compile(L".*a.*a.*a.*a.*a.*a.*a.*a.*b", false);
    ASSERT_NE(stars, nullptr);
    EXPECT_FALSE(stars->Matches(std::wstring(200, L'a')));
    EXPECT_TRUE(stars->Matches(std::wstring(200, L'a') + L"b"));
    // Both branches match the same letter, so naive backtracking has two choices per character,
    // about 2^200 paths.
    const auto nested = LinearRegex::Compile(L"(a|a)*(a*)*b", false);
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->Matches(std::wstring(200, L'a')));
    // A text long enough to overflow a recursive matcher's stack.
    const auto any = LinearRegex::Compile(L"(.*)", false);
    ASSERT_NE(any, nullptr);
    EXPECT_TRUE(any->Matches(std::wstring(1 << 17, L'x')));
    // The dot excludes the line feed, so one final character must turn the match of 131072 others
    // into a failure.
    EXPECT_FALSE(any->Matches(std::wstring(1 << 17, L'x') + L"\n"));
}

}  // namespace

}  // namespace tev
