#include "json/AccessTokenMask.h"

#include <rapidjson/document.h>

#include <cstring>

const char kAccessTokenMask[] = "\"***\"";

namespace {

const char kTokenMemberName[] = "access_token";

// End of the string token that opens at text[begin] (one past its closing quote), or npos
// when the text ends first.
std::size_t StringTokenEnd(const std::string& text, std::size_t begin) {
    for (std::size_t i = begin + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

std::size_t SkipWhitespace(const std::string& text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return i;
}

// Compares the decoded token, so an escaped spelling of the name is caught as well.
bool IsTokenMemberName(const std::string& text, std::size_t begin, std::size_t end) {
    const std::size_t length = end - begin;
    if (length == sizeof(kTokenMemberName) + 1 && text.compare(begin + 1, length - 2, kTokenMemberName) == 0)
        return true;
    if (text.find('\\', begin) >= end) return false;
    rapidjson::Document name;
    name.Parse(text.data() + begin, length);
    return !name.HasParseError() && name.IsString() && std::strcmp(name.GetString(), kTokenMemberName) == 0 &&
           name.GetStringLength() == sizeof(kTokenMemberName) - 1;
}

}  // namespace

std::string MaskAccessTokens(const std::string& jsonText) {
    std::string masked;
    masked.reserve(jsonText.size());
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < jsonText.size()) {
        if (jsonText[i] != '"') {
            ++i;
            continue;
        }
        const std::size_t nameEnd = StringTokenEnd(jsonText, i);
        if (nameEnd == std::string::npos) break;
        if (!IsTokenMemberName(jsonText, i, nameEnd)) {
            i = nameEnd;
            continue;
        }
        std::size_t next = SkipWhitespace(jsonText, nameEnd);
        if (next >= jsonText.size() || jsonText[next] != ':') {
            i = nameEnd;
            continue;
        }
        next = SkipWhitespace(jsonText, next + 1);
        if (next >= jsonText.size() || jsonText[next] != '"') {
            i = next;
            continue;
        }
        // An unterminated value still must not show: mask to the end of the text.
        std::size_t valueEnd = StringTokenEnd(jsonText, next);
        if (valueEnd == std::string::npos) valueEnd = jsonText.size();
        masked.append(jsonText, copied, next - copied);
        masked += kAccessTokenMask;
        copied = i = valueEnd;
    }
    masked.append(jsonText, copied, std::string::npos);
    return masked;
}
