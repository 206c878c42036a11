// The JSON text form: whatever Parse accepts is written as complete JSON that parses back to
// the same tree, and writing that tree again gives the same text. Strings that are not UTF-8
// and numbers JSON cannot carry need not come back unchanged, only as valid JSON.
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "json/JsonValue.h"
#include "support/FuzzSupport.h"

namespace tev {

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < low || next > high) return false;
            low = 0x80;
            high = 0xBF;
        }
        i += length;
    }
    return true;
}

std::string Where(const std::string& path) { return path.empty() ? "at the root" : "at " + path; }

// Whether the written tree holds everything the parsed one held that JSON can carry. Clears
// namesWellFormed at a member name that is not UTF-8.
void CompareTrees(const JsonValue& parsed, const JsonValue& written, const std::string& path, bool& namesWellFormed) {
    const JsonValue::Node* a = parsed.GetNode();
    const JsonValue::Node* b = written.GetNode();
    if (a && a->kind == kJsonNumber && !std::isfinite(a->number)) return;
    if (a && a->kind == kJsonString && !IsWellFormedUtf8(a->text)) {
        fuzz::Check(b && b->kind == kJsonString, "a string is written back as a string", Where(path));
        return;
    }
    fuzz::Check((a == nullptr) == (b == nullptr), "a null is written back as null", Where(path));
    if (!a) return;
    fuzz::Check(a->kind == b->kind, "a value keeps its kind", Where(path));
    fuzz::Check(a->text == b->text, "a string comes back unchanged", Where(path));
    fuzz::Check(a->number == b->number || (std::isnan(a->number) && std::isnan(b->number)),
                "a number comes back unchanged", Where(path));
    fuzz::Check(a->elements.size() == b->elements.size(), "an array keeps its elements", Where(path));
    for (std::size_t i = 0; i < a->elements.size(); ++i)
        CompareTrees(a->elements[i], b->elements[i], path + "[" + std::to_string(i) + "]", namesWellFormed);
    bool allNamesWellFormed = true;
    std::size_t index = 0;
    for (const auto& [name, member] : a->members) {
        const std::string memberPath = path + ".member" + std::to_string(index++);
        if (!IsWellFormedUtf8(name)) {
            allNamesWellFormed = namesWellFormed = false;
            continue;
        }
        const auto found = b->members.find(name);
        fuzz::Check(found != b->members.end(), "an object keeps its members", Where(memberPath));
        CompareTrees(member, found->second, memberPath, namesWellFormed);
    }
    // Names that are not UTF-8 may come back as one.
    if (allNamesWellFormed)
        fuzz::Check(a->members.size() == b->members.size(), "an object gains no members", Where(path));
}

// The readers never fail, whatever the tree holds.
void ReadEverything(const JsonValue& value) {
    (void)value.AsBool();
    (void)value.AsInt64();
    (void)value.GetString();
    (void)value.AsString();
    (void)value.HasMember(TextValue("_returnCode"));
    (void)value.Get(TextValue("access_token")).AsBool();
    if (const JsonValue::Node* node = value.GetNode()) {
        for (const JsonValue& element : node->elements) ReadEverything(element);
        for (const auto& member : node->members) ReadEverything(member.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    JsonValue parsed;
    if (!parsed.Parse(TextValue(input))) return 0;
    ReadEverything(parsed);

    const TextValue written = parsed.ToString();
    fuzz::Check(!written.IsAbsent(), "a parsed value has a text form");
    const std::string& text = written.Text();
    fuzz::Check(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
                "the text form is ASCII");
    rapidjson::Document check;
    check.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    fuzz::Check(
        !check.HasParseError(), "the text form is complete JSON",
        "parse error at offset " + std::to_string(check.GetErrorOffset()) + " of " + std::to_string(text.size()));

    JsonValue reparsed;
    fuzz::Check(reparsed.Parse(written), "the text form parses back");
    bool namesWellFormed = true;
    CompareTrees(parsed, reparsed, "", namesWellFormed);
    // Names that are not UTF-8 are written as well-formed ones, which may sort elsewhere or
    // meet a name already there; every other text form is written again as it was.
    if (namesWellFormed)
        fuzz::Check(reparsed.ToString().Text() == text, "writing the parsed text form gives the same text");
    return 0;
}

}  // namespace tev
