/*
 * Pins down how JsonValue parses, reads, changes, copies and writes JSON, and how TextBlock hands
 * out its text. Many checks send a text through Parse and ToString and compare exact bytes, so the
 * pretty form, the member order and the number format are all part of what is fixed here. The
 * tests on sharing change one copy and look at the others, across assignments, destroyed trees and
 * threads. For larger texts the expected bytes come from rapidjson's own tree, brought to the same
 * member order by SortMembers and written by ReferenceForm.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "json/JsonValue.h"
#include "json/TextBlock.h"

namespace tev {

namespace {

// A value with no node gives an absent text, which reads here as "", while a null node gives
// "null".
std::string Written(const JsonValue& value) { return value.ToString().Text(); }

// The result of Parse is dropped, so malformed text comes back as "null", just like the literal
// null. Tests that must tell the two apart call Parse themselves.
std::string RoundTrip(const char* text) {
    JsonValue value;
    value.Parse(TextValue(text));
    return Written(value);
}

// Joining an absent text with a present one gives a present text, so absence does not spread
// through concatenation.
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

// The value starts as true to show that a failed parse also discards what was there before. Empty
// and absent texts leave no node at all, unlike malformed text, which leaves a null node.
TEST(JsonParse, EmptyTextFailsAndLeavesNoNode) {
    JsonValue value(true);
    EXPECT_FALSE(value.Parse(TextValue("")));
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(value.ToString().IsAbsent());
    EXPECT_FALSE(value.Parse(TextValue()));
    EXPECT_TRUE(value.IsNull());
}

// IsNull is false here although the value writes as "null": the failed parse leaves a node.
// Trailing commas, comments, NaN and single quotes are extensions that some parsers accept, so
// each has a case.
TEST(JsonParse, MalformedTextGivesAnEmptyNullNode) {
    for (const char* text : {"{", "[1,]", "{\"a\":1} x", "// c\n1", "NaN", "'a'", "{\"a\" 1}"}) {
        JsonValue value;
        EXPECT_FALSE(value.Parse(TextValue(text))) << text;
        EXPECT_FALSE(value.IsNull()) << text;
        EXPECT_EQ(Written(value), "null") << text;
        EXPECT_FALSE(value.HasMember(TextValue("a"))) << text;
    }
}

// The value ends in the same state as after malformed text, so the result of Parse is what tells
// them apart. White space on either side of the literal is accepted.
TEST(JsonParse, NullLiteralIsAnEmptyNode) {
    JsonValue value;
    EXPECT_TRUE(value.Parse(TextValue(" null\r\n")));
    EXPECT_FALSE(value.IsNull());
    EXPECT_EQ(Written(value), "null");
}

// A JSON text and the exact bytes expected after it is parsed and written again.
struct TextCase {
    const char* input;
    const char* written;
};

class JsonTextForm : public testing::TestWithParam<TextCase> {};

TEST_P(JsonTextForm, WritesThePrettyForm) { EXPECT_EQ(RoundTrip(GetParam().input), GetParam().written); }

// Members come out sorted by name, an empty array is written as "{}", and strings and names end at
// an escaped NUL. Numbers are held as doubles: 18446744073709551615 is read as 2^64 and written
// with 17 significant digits, zeros and ".0", whereas 3.0 is written as plain 3.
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
    // The list gathers rounding ties and range limits. 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and goes to the even one, 9007199254740992. The long literal ending in
    // 3125 is exactly 1 + 2^-53 and ties down to 1. Numbers too large become infinity and numbers
    // too small become zero, keeping their sign, and neither makes the parse fail.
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
        {"-0", -0.0},
        {"123456789012345", 123456789012345.0},
        {"-999999999999999", -999999999999999.0},
        {"1234567890123456789", 1234567890123456789.0},
    };
    // The comparison is exact, with no tolerance. Since 0.0 == -0.0 holds, the sign bit is checked
    // separately; without it "-0" could lose its sign unnoticed.
    for (const NumberCase& c : cases) {
        JsonValue value;
        ASSERT_TRUE(value.Parse(TextValue(c.text))) << c.text;
        ASSERT_EQ(value.GetKind(), kJsonNumber) << c.text;
        EXPECT_EQ(value.GetNumber(), c.expected) << c.text;
        EXPECT_EQ(std::signbit(value.GetNumber()), std::signbit(c.expected)) << c.text;
    }
    EXPECT_EQ(RoundTrip("3e30"), "3e30");
}

// A whole byte order mark is passed over; any part of one, alone or out of order, makes the text
// no JSON, so that a request cut or spoiled there is not served as the object after it.
TEST(JsonParse, OnlyAWholeByteOrderMarkIsPassedOver) {
    const struct {
        const char* label;
        const char* text;
        bool parses;
    } cases[] = {
        {"the whole mark", "\xEF\xBB\xBF{\"a\": 1}", true},
        {"its last byte", "\xBF{\"a\": 1}", false},
        {"its middle byte", "\xBB{\"a\": 1}", false},
        {"its first byte", "\xEF{\"a\": 1}", false},
        {"its first two bytes", "\xEF\xBB{\"a\": 1}", false},
        {"its first and last bytes", "\xEF\xBF{\"a\": 1}", false},
        {"its last two bytes", "\xBB\xBF{\"a\": 1}", false},
        {"the mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 1}", false},
        {"the mark alone", "\xEF\xBB\xBF", false},
    };
    for (const auto& c : cases) {
        JsonValue value;
        EXPECT_EQ(value.Parse(TextValue(c.text)), c.parses) << c.label;
        // Get on a failed value yields 0, so this shows that the object behind a spoiled mark was
        // not served.
        EXPECT_EQ(value.Get(TextValue("a")).AsInt64(), c.parses ? 1 : 0) << c.label;
    }
}

// As rapidjson's memory stream reads a text: it ends at its first NUL.
TEST(JsonParse, TheTextEndsAtItsFirstNul) {
    JsonValue value;
    // The length is given so that std::string keeps the NUL: 8 characters of object, the NUL and 9
    // characters after it make 18.
    EXPECT_TRUE(value.Parse(TextValue(std::string("{\"a\": 2}\0 not JSON", 18))));
    EXPECT_EQ(value.Get(TextValue("a")).AsInt64(), 2);
    // A text that begins with NUL is not an empty text: it fails as malformed and leaves a node,
    // whereas TextValue("") leaves none.
    EXPECT_FALSE(value.Parse(TextValue(std::string("\0{}", 3))));
    EXPECT_FALSE(value.IsNull());
    // The raw NUL ends the text inside the string, which is therefore never closed.
    EXPECT_FALSE(value.Parse(TextValue(std::string("[\"a\0b\"]", 7))));
}

TEST(JsonParse, EscapedCharacterBecomesUtf8) {
    JsonValue value;
    ASSERT_TRUE(value.Parse(TextValue(R"("\u00e9")")));
    EXPECT_EQ(value.GetString(), "\xC3\xA9");
}

// Balanced arrays, one inside the other: Nested(2) is "[[]]".
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The limit itself is still allowed, and the deepest accepted tree must be writable too, not just
// readable.
TEST(JsonParse, NestingUpToTheLimitParses) {
    JsonValue value;
    EXPECT_TRUE(value.Parse(TextValue(Nested(JsonValue::kMaxDepth))));
    EXPECT_FALSE(value.ToString().IsAbsent());
}

// The first text is balanced, so nothing but its depth can make it fail. The other two are never
// closed and would be malformed anyway; they check that a very long run of brackets ends in an
// ordinary failure, where unbounded recursion would exhaust the stack.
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
    // The escaped quote sits between the two runs of brackets: a depth count that took it for the
    // end of the string would start counting the braces after it.
    const std::string text = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
    EXPECT_TRUE(value.Parse(TextValue(text)));
}

// A character above U+FFFF becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper ten
// bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
TEST(JsonWrite, NonAsciiIsEscapedAsUtf16Units) {
    EXPECT_EQ(Written(JsonValue("caf\xC3\xA9 \xF0\x9F\x98\x80")), R"("caf\u00E9 \uD83D\uDE00")");
}

// Text from outside (another library's answer, a file) need not be UTF-8: every ill-formed
// piece is written as one U+FFFD, so the written text is always whole.
TEST(JsonWrite, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    // A piece is either the longest valid beginning of a sequence or a single byte. F0 9F 98 could
    // have gone on to a full character, so it counts once; in E0 80 the second byte can never
    // follow the first, so each counts. Surrogates (ED A0 80) and values above U+10FFFF (F4 90 80
    // 80) likewise count byte by byte. The last case is a genuine U+FFFD, which passes unchanged.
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
    // Member names get the same replacement as string values.
    JsonValue object;
    object[TextValue("n\xFF")] = JsonValue("v\xFE");
    object[TextValue("z")] = JsonValue(1.0);
    EXPECT_EQ(Written(object), "{\n    \"n\\uFFFD\": \"v\\uFFFD\",\n    \"z\": 1\n}");
}

// Every lead byte from 0x80 up meets every second byte, with three tails, as both name and value.
// Failures are counted rather than reported one by one, since there are 98304 combinations. What
// is required is that the output parses, not that the original bytes return.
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
    // 2e308 parses successfully as infinity, so a round trip turns such a number into null.
    EXPECT_EQ(RoundTrip(R"({"A": 2e308, "b": [1, -2e308]})"),
              "{\n    \"A\": null,\n    \"b\": [\n        1,\n        null\n    ]\n}");
}

// Access through operator[] replaces a text with a container, and merely naming a member creates
// it, as the bare empty["x"] shows. Code that only wants to look must use Get or HasMember.
TEST(JsonMembers, MutableAccessTurnsAnyNodeIntoAContainer) {
    JsonValue value("text");
    value[TextValue("m")] = JsonValue(true);
    EXPECT_EQ(Written(value), "{\n    \"m\": true\n}");
    JsonValue empty;
    empty[TextValue("x")];
    EXPECT_EQ(Written(empty), "{\n    \"x\": null\n}");
    EXPECT_TRUE(empty.HasMember(TextValue("x")));
}

// The three targets are a value without a node, a plain number and an object lacking the name. Get
// answers each with a null value, and the checks at the end show that the number and the object's
// member are as before.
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

// The chained operator[] builds the missing levels on the way down.
TEST(JsonMembers, CopiesAreDeep) {
    JsonValue original;
    original[TextValue("a")][TextValue("b")] = JsonValue(1.0);
    JsonValue copy = original;
    copy[TextValue("a")][TextValue("b")] = JsonValue(2.0);
    EXPECT_EQ(original.Get(TextValue("a")).Get(TextValue("b")).AsInt64(), 1);
    // Self-assignment must not let go of the tree before taking it again.
    copy = copy;
    EXPECT_EQ(copy.Get(TextValue("a")).Get(TextValue("b")).AsInt64(), 2);
}

// GetString gives "" both for a number and for a value without a node; AsString separates them,
// being absent only in the second case here.
TEST(JsonReaders, StringsOfOtherKinds) {
    EXPECT_FALSE(JsonValue(3.0).AsString().IsAbsent());
    EXPECT_EQ(JsonValue(3.0).GetString(), "");
    EXPECT_TRUE(JsonValue().AsString().IsAbsent());
    EXPECT_EQ(JsonValue().GetString(), "");
}

// A JSON text and the truth value that AsBool must read from it.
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

// The string "false" is true because it is not empty, and [0] is true because it has an element,
// whatever that element is. 0.1 is true, so a number must not be cut to an integer before the
// test.
INSTANTIATE_TEST_SUITE_P(Cases, JsonAsBool,
                         testing::Values(BoolCase{R"("false")", true}, BoolCase{"0", false}, BoolCase{"{}", false},
                                         BoolCase{"[]", false}, BoolCase{"[0]", true}, BoolCase{"true", true},
                                         BoolCase{"false", false}, BoolCase{R"("")", false}, BoolCase{"0.1", true},
                                         BoolCase{"null", false}));

// Converting a double outside the range of int64, or a NaN, is undefined in C++, so these cases
// need handling before the cast: the first are held to the nearest limit and NaN gives 0.
TEST(JsonReaders, AsInt64TruncatesTowardZero) {
    EXPECT_EQ(JsonValue(2.9).AsInt64(), 2);
    EXPECT_EQ(JsonValue(-2.9).AsInt64(), -2);
    EXPECT_EQ(JsonValue().AsInt64(), 0);
    EXPECT_EQ(JsonValue(std::nan("")).AsInt64(), 0);
    EXPECT_EQ(JsonValue(1e300).AsInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(JsonValue(-1e300).AsInt64(), std::numeric_limits<std::int64_t>::min());
}

// --- parsed trees shared by copies ---

const char kRequest[] = R"({"z": {"deep": [1, {"k": "v"}]}, "a": "text", "n": null, "list": [true, 2.5]})";

// The copy is changed both inside a nested object and at the top, since a change that separated
// just one level from a shared tree would show up in the original.
TEST(JsonSharing, ChangingACopyAtAnyDepthLeavesTheOriginalAsItWas) {
    JsonValue original;
    ASSERT_TRUE(original.Parse(TextValue(kRequest)));
    const std::string before = Written(original);
    JsonValue copy = original;
    copy[TextValue("z")][TextValue("deep")] = JsonValue(7.0);
    copy[TextValue("new")] = JsonValue(true);
    EXPECT_EQ(Written(original), before);
    EXPECT_EQ(copy.Get(TextValue("z")).Get(TextValue("deep")).AsInt64(), 7);
    EXPECT_EQ(copy.Get(TextValue("a")).GetString(), "text");
    // A member that holds null is present, yet Get returns a value whose IsNull is true, as for a
    // missing name. HasMember tells the two apart.
    EXPECT_TRUE(copy.HasMember(TextValue("n")));
    EXPECT_TRUE(copy.Get(TextValue("n")).IsNull());

    // And the other way round: the original changes, the copy keeps what it had.
    JsonValue second = original;
    original[TextValue("a")] = JsonValue("changed");
    EXPECT_EQ(second.Get(TextValue("a")).GetString(), "text");
    EXPECT_EQ(Written(second), before);
}

// The inner block destroys the tree before the member is written, so the member has to keep alive,
// or own, whatever it reads from.
TEST(JsonSharing, AMemberCopiedOutOutlivesItsTree) {
    JsonValue member;
    {
        JsonValue tree;
        ASSERT_TRUE(tree.Parse(TextValue(kRequest)));
        member = tree.Get(TextValue("z"));
    }
    EXPECT_EQ(Written(member),
              "{\n    \"deep\": [\n        1,\n        {\n            \"k\": \"v\"\n        }\n    ]\n}");
}

TEST(JsonSharing, AValueTakesAPartOfItselfOrOfItsOwnTree) {
    JsonValue value;
    ASSERT_TRUE(value.Parse(TextValue(kRequest)));
    // The right side is taken from the same tree that the left side changes by adding a member, so
    // the change must not spoil the source before it is stored.
    value[TextValue("copy")] = value.Get(TextValue("z"));
    value[TextValue("z")][TextValue("deep")] = value.Get(TextValue("a"));
    // "copy" was taken before "deep" was replaced under "z", and so it still has the array.
    EXPECT_EQ(value.Get(TextValue("copy")).Get(TextValue("deep")).GetKind(), kJsonContainer);
    EXPECT_EQ(value.Get(TextValue("z")).Get(TextValue("deep")).GetString(), "text");
    // The new value is a part of the old one: it must be secured before the old tree is released.
    value = value.Get(TextValue("list"));
    EXPECT_EQ(Written(value), "[\n    true,\n    2.5\n]");
    JsonValue moved = std::move(value);
    // A moved-from JsonValue is left without a node, a state the class guarantees here and not
    // merely some valid one.
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(moved.AsBool());
}

// Members read straight from a parsed tree must answer as values built by hand do. Kinds other
// than numbers give 0 from AsInt64, and 3.5 gives 3.
TEST(JsonSharing, ReadersSeeParsedValuesAsNodes) {
    JsonValue value;
    ASSERT_TRUE(value.Parse(TextValue(R"({"s": "x", "f": false, "n": 3.5, "e": "", "o": {}, "r": [0]})")));
    struct Case {
        const char* name;
        JsonKind kind;
        bool truth;
        std::int64_t integer;
    };
    for (const Case& c :
         {Case{"s", kJsonString, true, 0}, Case{"f", kJsonBoolean, false, 0}, Case{"n", kJsonNumber, true, 3},
          Case{"e", kJsonString, false, 0}, Case{"o", kJsonContainer, false, 0}, Case{"r", kJsonContainer, true, 0}}) {
        const JsonValue& member = value.Get(TextValue(c.name));
        EXPECT_EQ(member.GetKind(), c.kind) << c.name;
        EXPECT_EQ(member.AsBool(), c.truth) << c.name;
        EXPECT_EQ(member.AsInt64(), c.integer) << c.name;
        EXPECT_FALSE(member.AsString().IsAbsent()) << c.name;
    }
    EXPECT_EQ(value.Get(TextValue("s")).GetString(), "x");
    // Elements of an array are not reachable by their index written as a name.
    EXPECT_FALSE(value.Get(TextValue("r")).HasMember(TextValue("0")));
}

// One tree stays as parsed and the other has gained a member, so both states are walked by the
// same checks. Members come in name order, not text order; elements keep their order.
TEST(JsonSharing, WalkersSeeElementsAndMembersInOrderBeforeAndAfterAChange) {
    JsonValue value;
    ASSERT_TRUE(value.Parse(TextValue(R"({"b": [1, null, "x"], "a": {}})")));
    JsonValue changed = value;
    changed[TextValue("c")] = JsonValue(true);
    for (const JsonValue* tree : {&value, &changed}) {
        std::string names;
        tree->ForEachMember([&](std::string_view name, const JsonValue&) { names += std::string(name) + ";"; });
        EXPECT_EQ(names, tree == &value ? "a;b;" : "a;b;c;");
        EXPECT_EQ(tree->MemberCount(), tree == &value ? 2u : 3u);
        const JsonValue& list = tree->Get(TextValue("b"));
        ASSERT_EQ(list.ElementCount(), 3u);
        EXPECT_EQ(list.Element(0).AsInt64(), 1);
        EXPECT_TRUE(list.Element(1).IsNull());
        EXPECT_EQ(list.Element(2).GetString(), "x");
        // Reading past the end gives null, the same answer as the null element at index 1, so
        // ElementCount is what marks the end.
        EXPECT_TRUE(list.Element(3).IsNull());
        EXPECT_EQ(tree->ElementCount(), 0u);
    }
}

// Many members take another sorting path than a few; the last of a repeated name wins on both.
TEST(JsonParse, RepeatedNamesInLargeObjectsKeepTheLastValue) {
    for (int members : {3, 40}) {
        std::string text = "{";
        // Counting down makes the smallest number the last one for its name: with 40 members, m1
        // receives 36, 29, 22, 15, 8 and finally 1. So each name from m1 to m6 must end with its
        // own number, and m0 with the -1 added after the loop.
        for (int i = members; i > 0; --i) text += "\"m" + std::to_string(i % 7) + "\": " + std::to_string(i) + ", ";
        text += "\"m0\": -1}";
        JsonValue value;
        ASSERT_TRUE(value.Parse(TextValue(text)));
        for (int name = 1; name < std::min(members, 7); ++name)
            EXPECT_EQ(value.Get(TextValue("m" + std::to_string(name))).AsInt64(), name) << members;
        EXPECT_EQ(value.Get(TextValue("m0")).AsInt64(), -1);
    }
}

// The text form of JSON texts against rapidjson's own DOM with every object's members sorted
// by name, the last of a repeated name kept, and an empty array read as an empty container: the
// answers are the same bytes.
void SortMembers(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
    // This comes first so that an emptied array goes on through the object path below.
    if (value.IsArray() && value.Empty()) value.SetObject();
    if (value.IsArray()) {
        for (auto& element : value.GetArray()) SortMembers(element, allocator);
        return;
    }
    if (!value.IsObject()) return;
    std::vector<std::pair<std::string, rapidjson::Value>> members;
    for (auto& member : value.GetObject()) {
        // The name is cut at its first NUL, as JsonValue cuts it, so two names that differ only
        // after a NUL count as repeated.
        std::string name(member.name.GetString(), strnlen(member.name.GetString(), member.name.GetStringLength()));
        auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        // Despite its name this is a deep copy. The originals are dropped by SetObject below, so
        // the values must not depend on them.
        rapidjson::Value moved(member.value, allocator);
        if (found != members.end())
            found->second = moved;
        else
            members.emplace_back(name, std::move(moved));
    }
    // std::string compares bytes as unsigned, which puts "Z" before "pre" and a name starting with
    // a non-ASCII character after the ASCII ones.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    value.SetObject();
    // Each member is sorted before it is added, because AddMember moves the value out and leaves
    // null behind. The name is copied into the allocator, as the strings in the vector end with
    // this call.
    for (auto& [name, member] : members) {
        SortMembers(member, allocator);
        value.AddMember(rapidjson::Value(name.c_str(), allocator), member, allocator);
    }
}

std::string ReferenceForm(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    SortMembers(document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    writer.SetIndent(' ', 4);
    document.Accept(writer);
    return buffer.GetString();
}

// Whole numbers here stay small enough for both sides to print alike: rapidjson keeps integers as
// integers, whereas JsonValue holds doubles and would write 9223372036854775807 differently.
TEST(JsonWrite, TheTextFormIsRapidjsonsOfTheSortedTree) {
    std::string records = "[";
    for (int i = 0; i < 60; ++i) {
        if (i) records += ",";
        records += R"({"user": "u)" + std::to_string(i) + R"(", "id": )" + std::to_string(i * 37) +
                   R"(, "name": "Zo\u00eb \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t\u0001\u001f\u007f\u2028 \u0800\uffff", )"
                   R"("tags": ["a", [], {}, null],)"
                   R"( "ok": true, "r": -0.125, "big": 1e21, "nested": {"z": {"y": [1, 2, {"x": "w"}]}, "a": 0}})";
    }
    records += "]";
    // The last text has names that share long beginnings, one name that is the beginning of
    // others, an empty name and a repeated one, to strain the ordering.
    for (const std::string& text : {records, std::string(R"({"b": 1, "a": {"d": 4, "c": 3}, "b": [5]})"),
                                    std::string(R"("top")"), std::string("12345678901"), std::string("[[[]]]"),
                                    std::string(R"({"prefix_b": 1, "prefix_a": 2, "prefix": 3, "prefiy": 4, "pre": 5,)"
                                                R"( "pr\u00e9": 6, "prefix_a": 7, "\u00e9": 8, "Z": 9, "": 10})")}) {
        JsonValue value;
        ASSERT_TRUE(value.Parse(TextValue(text)));
        const std::string written = Written(value);
        const std::string expected = ReferenceForm(text);
        // The four-iterator form copes with texts of different length. The position of the first
        // difference is reported instead of two whole texts, which can be very long.
        const auto differ = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
        EXPECT_TRUE(written == expected) << "differs at " << (differ.first - written.begin()) << " of "
                                         << text.substr(0, 40);
    }
}

// What WriteWithMember gives must be what setting the member and writing the value gives.
TEST(JsonWrite, WritingWithAMemberEqualsSettingItFirst) {
    // Outputs that are not containers matter as well: setting a member turns a number or a text
    // into a container, and the direct writing has to give that same result.
    JsonValue number(4.0);
    JsonValue text("words");
    JsonValue built;
    built[TextValue("b")] = JsonValue(1.0);
    built[TextValue("_returnCode")] = JsonValue(9.0);
    std::vector<JsonValue> outputs = {JsonValue(), number, text, built};
    // In the object, "_returnCode" already exists and sorts between "A" and "z", so the new value
    // must take its place in the middle rather than be appended.
    for (const char* json : {"{}", "[1, 2]", R"({"z": 1, "_returnCode": 5, "A": [true]})", "\"s\"", "null", "7"}) {
        JsonValue parsed;
        ASSERT_TRUE(parsed.Parse(TextValue(json)));
        outputs.push_back(parsed);
    }
    for (const JsonValue& output : outputs) {
        JsonValue changed = output;
        changed[TextValue("_returnCode")] = JsonValue(2.0);
        TextBlock block;
        WriteWithMember(output, TextValue("_returnCode"), JsonValue(2.0), block);
        EXPECT_EQ(std::string(block.View()), Written(changed)) << Written(changed);
    }
}

TEST(JsonSharing, ConcurrentCopiesOfOneTreeAreIndependent) {
    JsonValue shared;
    ASSERT_TRUE(shared.Parse(TextValue(kRequest)));
    const std::string expected = Written(shared);
    std::vector<std::thread> threads;
    // Each thread writes only to its own element, and the vector never grows while they run, so no
    // lock is needed. The counts are checked after the joins.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                JsonValue copy = shared;
                // Taken before the copy is changed, so a "thread" member appearing here would mean
                // that the change reached a shared part.
                JsonValue inner = copy.Get(TextValue("z"));
                copy[TextValue("z")][TextValue("thread")] = JsonValue(static_cast<double>(t));
                if (copy.Get(TextValue("z")).Get(TextValue("thread")).AsInt64() != t) ++mismatches[t];
                if (Written(inner).find("thread") != std::string::npos) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << t;
    EXPECT_EQ(Written(shared), expected);
}

// Release hands the caller a block that is freed with std::free, and even an empty TextBlock
// yields "" rather than null. Afterwards the TextBlock is empty and can be filled again.
TEST(TextBlock, ReleasesTheTextAsANulTerminatedBlock) {
    TextBlock block;
    char* empty = block.Release();
    EXPECT_STREQ(empty, "");
    std::free(empty);
    block.Append("ab");
    block.AppendRepeated(' ', 3);
    for (int i = 0; i < 1000; ++i) block.Put('x');
    char* text = block.Release();
    EXPECT_EQ(std::string(text), "ab   " + std::string(1000, 'x'));
    EXPECT_TRUE(block.Empty());
    std::free(text);
}

}  // namespace

}  // namespace tev
