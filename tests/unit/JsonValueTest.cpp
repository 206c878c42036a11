#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/JsonValue.h"

namespace tev {

namespace {

std::string Written(const JsonValue& value) { return value.ToString().Text(); }

std::string RoundTrip(const char* text) {
    JsonValue value;
    value.Parse(TextValue(text));
    return Written(value);
}

TEST(TextValue, AbsentDiffersFromEmptyButReadsAsEmpty) {
    const TextValue absent(static_cast<const char*>(nullptr));
    const TextValue empty("");
    EXPECT_TRUE(absent.IsAbsent());
    EXPECT_FALSE(empty.IsAbsent());
    EXPECT_EQ(absent.Text(), "");
    const TextValue joined = absent + TextValue("ab");
    EXPECT_FALSE(joined.IsAbsent());
    EXPECT_EQ(joined.Text(), "ab");
}

TEST(JsonParse, EmptyTextFailsAndLeavesNoNode) {
    JsonValue value(true);
    EXPECT_FALSE(value.Parse(TextValue("")));
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(value.ToString().IsAbsent());
    EXPECT_FALSE(value.Parse(TextValue()));
    EXPECT_TRUE(value.IsNull());
}

TEST(JsonParse, MalformedTextGivesAnEmptyNullNode) {
    for (const char* text : {"{", "[1,]", "{\"a\":1} x", "// c\n1", "NaN", "'a'", "{\"a\" 1}"}) {
        JsonValue value;
        EXPECT_FALSE(value.Parse(TextValue(text))) << text;
        EXPECT_FALSE(value.IsNull()) << text;
        EXPECT_EQ(Written(value), "null") << text;
        EXPECT_FALSE(value.HasMember(TextValue("a"))) << text;
    }
}

TEST(JsonParse, NullLiteralIsAnEmptyNode) {
    JsonValue value;
    EXPECT_TRUE(value.Parse(TextValue(" null\r\n")));
    EXPECT_FALSE(value.IsNull());
    EXPECT_EQ(Written(value), "null");
}

struct TextCase {
    const char* input;
    const char* written;
};

class JsonTextForm : public testing::TestWithParam<TextCase> {};

TEST_P(JsonTextForm, WritesThePrettyForm) { EXPECT_EQ(RoundTrip(GetParam().input), GetParam().written); }

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextForm,
    testing::Values(
        TextCase{
            R"({"b":1,"a":[true,null,"s"],"c":{}})",
            "{\n    \"a\": [\n        true,\n        null,\n        \"s\"\n    ],\n    \"b\": 1,\n    \"c\": {}\n}"},
        TextCase{"[]", "{}"}, TextCase{"{}", "{}"}, TextCase{R"({"k":1,"k":2})", "{\n    \"k\": 2\n}"},
        TextCase{R"("\u00e9")", R"("\u00E9")"}, TextCase{R"("a\u0000b")", R"("a")"},
        TextCase{R"("\ud83d\ude00")", R"("\uD83D\uDE00")"}, TextCase{R"("q\"b\\s/\t\u0001")", R"("q\"b\\s/\t\u0001")"},
        TextCase{"3.0", "3"}, TextCase{"2.5", "2.5"}, TextCase{"-0.0", "0"}, TextCase{"0.5", "0.5"},
        TextCase{"-17", "-17"}, TextCase{"18446744073709551615", "18446744073709553000.0"},
        TextCase{"9223372036854775807", "9223372036854776000.0"}, TextCase{"false", "false"},
        TextCase{R"({"a\u0000x":1})", "{\n    \"a\": 1\n}"}));

// The expected values are the compiler's own correctly rounded readings of the same literals.
TEST(JsonParse, NumbersReadAsTheNearestDouble) {
    struct NumberCase {
        const char* text;
        double expected;
    };
    const NumberCase cases[] = {
        {"3e30", 3e30},
        {"0.1", 0.1},
        {"1e23", 1e23},
        {"8.98846567431158e307", 8.98846567431158e307},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"-123456789012345678901234567890", -123456789012345678901234567890.0},
        {"9007199254740993", 9007199254740993.0},
        {"1.00000000000000011102230246251565404236316680908203125",
         1.00000000000000011102230246251565404236316680908203125},
        {"1.00000000000000011102230246251565404236316680908203124",
         1.00000000000000011102230246251565404236316680908203124},
        {"7.2057594037927933e16", 7.2057594037927933e16},
        {"0.000000000000000000000000000000000000001e30", 0.000000000000000000000000000000000000001e30},
        {"444.437236262432344968104e-340", 0.0},
        {"444.437236262432344968104e-320", 444.437236262432344968104e-320},
        {"2e308", std::numeric_limits<double>::infinity()},
        {"-123456789e301", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
        {"-100000000000000000000000000000000000000000000000000e-400", -0.0},
        {"7e-2147483649", 0.0},
    };
    for (const NumberCase& c : cases) {
        JsonValue value;
        ASSERT_TRUE(value.Parse(TextValue(c.text))) << c.text;
        ASSERT_NE(value.GetNode(), nullptr);
        EXPECT_EQ(value.GetNode()->number, c.expected) << c.text;
        EXPECT_EQ(std::signbit(value.GetNode()->number), std::signbit(c.expected)) << c.text;
    }
    EXPECT_EQ(RoundTrip("3e30"), "3e30");
}

TEST(JsonParse, EscapedCharacterBecomesUtf8) {
    JsonValue value;
    ASSERT_TRUE(value.Parse(TextValue(R"("\u00e9")")));
    EXPECT_EQ(value.GetString(), "\xC3\xA9");
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NestingUpToTheLimitParses) {
    JsonValue value;
    EXPECT_TRUE(value.Parse(TextValue(Nested(JsonValue::kMaxDepth))));
    EXPECT_FALSE(value.ToString().IsAbsent());
}

TEST(JsonParse, NestingBeyondTheLimitIsMalformed) {
    for (const std::string& text :
         {Nested(JsonValue::kMaxDepth + 1), std::string(1 << 20, '['), "{\"a\":" + std::string(100000, '{')}) {
        JsonValue value;
        EXPECT_FALSE(value.Parse(TextValue(text)));
        EXPECT_FALSE(value.IsNull());
        EXPECT_EQ(Written(value), "null");
    }
}

TEST(JsonParse, BracketsInsideStringsDoNotCountAsNesting) {
    JsonValue value;
    const std::string text = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
    EXPECT_TRUE(value.Parse(TextValue(text)));
}

TEST(JsonWrite, NonAsciiIsEscapedAsUtf16Units) {
    EXPECT_EQ(Written(JsonValue("caf\xC3\xA9 \xF0\x9F\x98\x80")), R"("caf\u00E9 \uD83D\uDE00")");
}

// Text from outside (another library's answer, a file) need not be UTF-8: every ill-formed
// piece is written as one U+FFFD, so the written text is always whole.
TEST(JsonWrite, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"ok\xFF", R"("ok\uFFFD")"},
        {"\xC0\xAF", R"("\uFFFD\uFFFD")"},
        {"a\xF0\x9F\x98z", R"("a\uFFFDz")"},
        {"\xE0\x80", R"("\uFFFD\uFFFD")"},
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
        {"\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},
        {"\xC3\xA9\x80\xF0\x9F\x98\x80", R"("\u00E9\uFFFD\uD83D\uDE00")"},
        {"\xEF\xBF\xBD", R"("\uFFFD")"},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(Written(JsonValue(text)), written) << written;
    JsonValue object;
    object[TextValue("n\xFF")] = JsonValue("v\xFE");
    object[TextValue("z")] = JsonValue(1.0);
    EXPECT_EQ(Written(object), "{\n    \"n\\uFFFD\": \"v\\uFFFD\",\n    \"z\": 1\n}");
}

TEST(JsonWrite, AnyBytesWriteTextThatParsesBack) {
    int incomplete = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int next = 0; next <= 0xFF; ++next) {
            for (const char* tail : {"", "\x80\x80", "\xBFz"}) {
                const std::string text = std::string{static_cast<char>(lead), static_cast<char>(next)} + tail;
                JsonValue object;
                object[TextValue(text)] = JsonValue(TextValue(text));
                JsonValue back;
                if (!back.Parse(object.ToString())) ++incomplete;
            }
        }
    }
    EXPECT_EQ(incomplete, 0);
}

// JSON has no literal for them; null is what JavaScript's JSON.stringify writes as well.
TEST(JsonWrite, NonFiniteNumbersAreWrittenAsNull) {
    JsonValue object;
    object[TextValue("a")] = JsonValue(std::numeric_limits<double>::infinity());
    object[TextValue("b")] = JsonValue(-std::numeric_limits<double>::infinity());
    object[TextValue("c")] = JsonValue(std::nan(""));
    object[TextValue("d")] = JsonValue(1.0);
    EXPECT_EQ(Written(object), "{\n    \"a\": null,\n    \"b\": null,\n    \"c\": null,\n    \"d\": 1\n}");
    EXPECT_EQ(RoundTrip(R"({"A": 2e308, "b": [1, -2e308]})"),
              "{\n    \"A\": null,\n    \"b\": [\n        1,\n        null\n    ]\n}");
}

TEST(JsonMembers, MutableAccessTurnsAnyNodeIntoAContainer) {
    JsonValue value("text");
    value[TextValue("m")] = JsonValue(true);
    EXPECT_EQ(Written(value), "{\n    \"m\": true\n}");
    JsonValue empty;
    empty[TextValue("x")];
    EXPECT_EQ(Written(empty), "{\n    \"x\": null\n}");
    EXPECT_TRUE(empty.HasMember(TextValue("x")));
}

TEST(JsonMembers, ReadOnlyAccessFindsNothingWithoutTouchingTheValue) {
    JsonValue number(4.0);
    JsonValue object;
    object.Parse(TextValue(R"({"a":1})"));
    const JsonValue none;
    for (const JsonValue* target : std::initializer_list<const JsonValue*>{&none, &number, &object}) {
        EXPECT_TRUE(target->Get(TextValue("zz")).IsNull());
        EXPECT_FALSE(target->HasMember(TextValue("zz")));
    }
    EXPECT_EQ(Written(number), "4");
    EXPECT_EQ(object.Get(TextValue("a")).AsInt64(), 1);
}

TEST(JsonMembers, CopiesAreDeep) {
    JsonValue original;
    original[TextValue("a")][TextValue("b")] = JsonValue(1.0);
    JsonValue copy = original;
    copy[TextValue("a")][TextValue("b")] = JsonValue(2.0);
    EXPECT_EQ(original.Get(TextValue("a")).Get(TextValue("b")).AsInt64(), 1);
    copy = copy;
    EXPECT_EQ(copy.Get(TextValue("a")).Get(TextValue("b")).AsInt64(), 2);
}

TEST(JsonReaders, StringsOfOtherKinds) {
    EXPECT_FALSE(JsonValue(3.0).AsString().IsAbsent());
    EXPECT_EQ(JsonValue(3.0).GetString(), "");
    EXPECT_TRUE(JsonValue().AsString().IsAbsent());
    EXPECT_EQ(JsonValue().GetString(), "");
}

struct BoolCase {
    const char* json;
    bool expected;
};

class JsonAsBool : public testing::TestWithParam<BoolCase> {};

TEST_P(JsonAsBool, ReadsTruth) {
    JsonValue value;
    value.Parse(TextValue(GetParam().json));
    EXPECT_EQ(value.AsBool(), GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonAsBool,
                         testing::Values(BoolCase{R"("false")", true}, BoolCase{"0", false}, BoolCase{"{}", false},
                                         BoolCase{"[]", false}, BoolCase{"[0]", true}, BoolCase{"true", true},
                                         BoolCase{"false", false}, BoolCase{R"("")", false}, BoolCase{"0.1", true},
                                         BoolCase{"null", false}));

TEST(JsonReaders, AsInt64TruncatesTowardZero) {
    EXPECT_EQ(JsonValue(2.9).AsInt64(), 2);
    EXPECT_EQ(JsonValue(-2.9).AsInt64(), -2);
    EXPECT_EQ(JsonValue().AsInt64(), 0);
    EXPECT_EQ(JsonValue(std::nan("")).AsInt64(), 0);
    EXPECT_EQ(JsonValue(1e300).AsInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(JsonValue(-1e300).AsInt64(), std::numeric_limits<std::int64_t>::min());
}

}  // namespace

}  // namespace tev
