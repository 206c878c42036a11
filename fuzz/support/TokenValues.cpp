/*
 * Collects access token values from a text by two routes and merges them. A raw scan also works on
 * text that does not parse; a walk over the parsed tree adds names that only match once decoded.
 * Both record offsets into the original text, so a value found by both becomes one entry.
 */
#include "support/TokenValues.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>

namespace fuzz {

namespace {

constexpr std::string_view kQuotedName = "\"access_token\"";
constexpr std::string_view kName = "access_token";

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character is escaped when an odd run of backslashes stands before it.
bool IsEscaped(std::string_view text, std::size_t at) {
    // One backslash before a quote escapes it; two are an escaped backslash, and the quote after
    // them counts.
    std::size_t run = 0;
    while (run < at && text[at - 1 - run] == '\\') ++run;
    return run % 2 == 1;
}

void AddRawValues(std::string_view text, std::vector<TokenValue>& values) {
    // Stepping by one byte, not by the name's 14, also finds a name whose opening quote is the
    // closing quote of the match before.
    for (std::size_t name = text.find(kQuotedName); name != std::string_view::npos;
         name = text.find(kQuotedName, name + 1)) {
        if (IsEscaped(text, name)) continue;
        std::size_t i = name + kQuotedName.size();
        while (i < text.size() && IsWhitespace(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        while (i < text.size() && IsWhitespace(text[i])) ++i;
        if (i >= text.size() || text[i] != '"') continue;
        const std::size_t begin = i + 1;
        std::size_t end = begin;
        bool escaped = false;
        // Skips the character after each backslash: a\"b" gives the four raw bytes a\"b. Without a
        // closing quote, end stops at the text's size.
        for (; end < text.size(); ++end) {
            if (escaped)
                escaped = false;
            else if (text[end] == '\\')
                escaped = true;
            else if (text[end] == '"')
                break;
        }
        values.push_back({begin, std::string(text.substr(begin, end - begin))});
    }
}

bool NamesTheToken(const rapidjson::Value& name) {
    const char* text = name.GetString();
    return strnlen(text, name.GetStringLength()) == kName.size() && std::memcmp(text, kName.data(), kName.size()) == 0;
}

// The parser is told to work in place, so each decoded string lies where its raw text began.
void AddParsedValues(std::string_view text, std::vector<TokenValue>& values) {
    // In-place parsing takes a zero-terminated string, so a zero byte inside would pass for the
    // end of the text.
    if (text.find('\0') != std::string_view::npos) return;
    std::string buffer(text);
    rapidjson::Document document;
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
    if (document.HasParseError()) return;
    // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack.
    std::vector<const rapidjson::Value*> pending{&document};
    while (!pending.empty()) {
        const rapidjson::Value* value = pending.back();
        pending.pop_back();
        if (value->IsArray()) {
            for (const auto& element : value->GetArray()) pending.push_back(&element);
        } else if (value->IsObject()) {
            for (const auto& member : value->GetObject()) {
                pending.push_back(&member.value);
                if (!NamesTheToken(member.name) || !member.value.IsString()) continue;
                const std::string_view decoded(member.value.GetString(), member.value.GetStringLength());
                const auto offset = static_cast<std::size_t>(member.value.GetString() - buffer.data());
                const bool unescaped =
                    decoded.find('\\') == std::string_view::npos && offset + decoded.size() < text.size() &&
                    text.substr(offset, decoded.size()) == decoded && text[offset + decoded.size()] == '"';
                if (unescaped) values.push_back({offset, std::string(decoded)});
            }
        }
    }
}

}  // namespace

std::vector<TokenValue> AccessTokenValues(std::string_view text) {
    std::vector<TokenValue> values;
    AddRawValues(text, values);
    AddParsedValues(text, values);
    // unique only drops neighbours, so equal offsets must first be brought together.
    std::sort(values.begin(), values.end(),
              [](const TokenValue& a, const TokenValue& b) { return a.offset < b.offset; });
    values.erase(
        std::unique(values.begin(), values.end(),
                    [](const TokenValue& a, const TokenValue& b) { return a.offset == b.offset && a.text == b.text; }),
        values.end());
    return values;
}

std::size_t CountOccurrences(std::string_view text, std::string_view part) {
    // An empty part would match at every position, giving 4 for a text of three bytes.
    if (part.empty()) return 0;
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace fuzz
