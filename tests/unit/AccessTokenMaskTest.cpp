/*
 * Checks that MaskAccessTokens replaces the string value of an access_token name with *** and
 * leaves the rest of the text alone. The parameterised cases compare whole outputs, including
 * broken JSON and escaped names. A separate test covers texts whose quotes can be read in more
 * than one way and asks only that no secret is left.
 */
#include <gtest/gtest.h>

#include "json/AccessTokenMask.h"

namespace tev {

namespace {

// The expected text is the complete output, so spaces, line breaks and escapes outside the value
// must come back unchanged.
struct MaskCase {
    const char* input;
    const char* expected;
};

// The cases run under the name Cases/AccessTokenMask, which keeps them apart from the plain TEST
// with the same suite name.
class AccessTokenMask : public testing::TestWithParam<MaskCase> {};

TEST_P(AccessTokenMask, HidesOnlyTokenValues) { EXPECT_EQ(MaskAccessTokens(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTokenMask,
    testing::Values(MaskCase{R"({"access_token": "s3cr3t"})", R"({"access_token": "***"})"},
                    MaskCase{"{\n    \"access_token\" :\t\"a\\\"b\",\n    \"x\": 1\n}",
                             "{\n    \"access_token\" :\t\"***\",\n    \"x\": 1\n}"},
                    MaskCase{R"({"access_token": true})", R"({"access_token": true})"},
                    MaskCase{R"({"a":{"access_token":"t1"},"b":[{"access_token":"t2"}]})",
                             R"({"a":{"access_token":"***"},"b":[{"access_token":"***"}]})"},
                    MaskCase{R"({"access\u005ftoken": "t"})", R"({"access\u005ftoken": "***"})"},
                    MaskCase{R"({"x": "access_token", "y": "z"})", R"({"x": "access_token", "y": "z"})"},
                    MaskCase{R"({"access_tokens": "kept", "my_access_token": "kept"})",
                             R"({"access_tokens": "kept", "my_access_token": "kept"})"},
                    MaskCase{R"({"access_token": "unterminated)", R"({"access_token": "***")"}, MaskCase{"", ""},
                    MaskCase{"not json at all", "not json at all"},
                    // A stray quote must not shift the reading of every later string.
                    MaskCase{R"(""access_token":"SECRETTOKEN123")", R"(""access_token":"***")"},
                    MaskCase{R"({"name": "O"Brien", "access_token": "SECRETTOKEN123"})",
                             R"({"name": "O"Brien", "access_token": "***"})"},
                    MaskCase{R"({"a": "x"", "access_token": "t1", "b": "access_token" : "t2"})",
                             R"({"a": "x"", "access_token": "***", "b": "access_token" : "***"})"},
                    MaskCase{R"("access_token": "access_token": "t")", R"("access_token": "***": "***")"},
                    MaskCase{R"({"access_token":"a\\"b", "c": "d"})", R"({"access_token":"***"b", "c": "d"})"},
                    // Every spelling the parser reads as the name, which ends at its first NUL.
                    MaskCase{R"({"access_token\u0000x": "t"})", R"({"access_token\u0000x": "***"})"},
                    MaskCase{R"({"access_token\u0000": "t"})", R"({"access_token\u0000": "***"})"},
                    MaskCase{R"({"\u0061ccess_token": "t", "\u0041ccess_token": "kept"})",
                             R"({"\u0061ccess_token": "***", "\u0041ccess_token": "kept"})"},
                    MaskCase{R"({"access\u0000_token": "kept", "access_token\"": "kept", "access_token\u00": "kept"})",
                             R"({"access\u0000_token": "kept", "access_token\"": "kept", "access_token\u00": "kept"})"},
                    MaskCase{R"({"x\"access_token": "kept", "access_token\\": "kept"})",
                             R"({"x\"access_token": "kept", "access_token\\": "kept"})"}));

// The quotes before the name are escaped, stray or follow an escaped backslash; the last text has
// line breaks around the colon and no closing quote.
TEST(AccessTokenMask, EveryTokenValueIsMaskedWhereverItStands) {
    // Each token value follows a name and colon in some reading of the quotes.
    const std::string texts[] = {
        R"({"a":"\"","access_token":"SECRET1"})",
        R"("x"access_token": "SECRET2")",
        R"({"k": "v\\"access_token":"SECRET3"})",
        "{\"access_token\"\r\n\t :  \"SECRET4",
    };
    // Looks only for the shared word SECRET, so the exact output for such texts stays open; a
    // failure prints the input.
    for (const std::string& text : texts) EXPECT_EQ(MaskAccessTokens(text).find("SECRET"), std::string::npos) << text;
}

}  // namespace

}  // namespace tev
