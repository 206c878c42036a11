#include <gtest/gtest.h>

#include "json/AccessTokenMask.h"

namespace {

struct MaskCase {
    const char* input;
    const char* expected;
};

class AccessTokenMask : public testing::TestWithParam<MaskCase> {};

TEST_P(AccessTokenMask, HidesOnlyTokenValues) { EXPECT_EQ(MaskAccessTokens(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTokenMask,
    testing::Values(
        MaskCase{R"({"access_token": "s3cr3t"})", R"({"access_token": "***"})"},
        MaskCase{"{\n    \"access_token\" :\t\"a\\\"b\",\n    \"x\": 1\n}",
                 "{\n    \"access_token\" :\t\"***\",\n    \"x\": 1\n}"},
        MaskCase{R"({"access_token": true})", R"({"access_token": true})"},
        MaskCase{R"({"a":{"access_token":"t1"},"b":[{"access_token":"t2"}]})",
                 R"({"a":{"access_token":"***"},"b":[{"access_token":"***"}]})"},
        MaskCase{R"({"access\u005ftoken": "t"})", R"({"access\u005ftoken": "***"})"},
        MaskCase{R"({"x": "access_token", "y": "z"})", R"({"x": "access_token", "y": "z"})"},
        MaskCase{R"({"access_tokens": "kept", "my_access_token": "kept"})",
                 R"({"access_tokens": "kept", "my_access_token": "kept"})"},
        MaskCase{R"({"access_token": "unterminated)", R"({"access_token": "***")"},
        MaskCase{"", ""}, MaskCase{"not json at all", "not json at all"}));

}  // namespace
