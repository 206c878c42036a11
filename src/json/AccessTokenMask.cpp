#include "json/AccessTokenMask.h"

#include <algorithm>
#include <vector>

namespace tev {

const char kAccessTokenMask[] = "\"***\"";

namespace {

const char kTokenMemberName[] = "access_token";
constexpr std::size_t kTokenMemberNameLength = sizeof(kTokenMemberName) - 1;

bool IsJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipWhitespace(const std::string& text, std::size_t i) {
    while (i < text.size() && IsJsonWhitespace(text[i])) ++i;
    return i;
}

// A quote is escaped when an odd run of backslashes stands before it. A run never reaches
// back past the quote that opened its string, so this holds however the quotes pair up.
std::vector<std::size_t> UnescapedQuotes(const std::string& text) {
    std::vector<std::size_t> quotes;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' && backslashes % 2 == 0) quotes.push_back(i);
        backslashes = text[i] == '\\' ? backslashes + 1 : 0;
    }
    return quotes;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape at text[i] (a backslash) as the parser does; false for one it refuses.
bool DecodeEscape(const std::string& text, std::size_t& i, std::size_t end, unsigned& code) {
    if (i + 1 >= end) return false;
    const char kind = text[i + 1];
    i += 2;
    switch (kind) {
        case '"':
        case '\\':
        case '/':
            code = static_cast<unsigned char>(kind);
            return true;
        case 'b':
            code = '\b';
            return true;
        case 'f':
            code = '\f';
            return true;
        case 'n':
            code = '\n';
            return true;
        case 'r':
            code = '\r';
            return true;
        case 't':
            code = '\t';
            return true;
        case 'u':
            if (i + 4 > end) return false;
            code = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const int digit = HexValue(text[i + k]);
                if (digit < 0) return false;
                code = code * 16 + static_cast<unsigned>(digit);
            }
            i += 4;
            return true;
        default:
            return false;
    }
}

// Whether the string between the quotes at begin and end decodes to the member name, which
// the parser takes up to its first NUL. Reads at most the name's length and one character
// more, so every quote in the text may be tried as an opening one.
bool IsTokenMemberName(const std::string& text, std::size_t begin, std::size_t end) {
    std::size_t matched = 0;
    for (std::size_t i = begin + 1; i < end;) {
        unsigned code = static_cast<unsigned char>(text[i]);
        if (text[i] == '\\') {
            if (!DecodeEscape(text, i, end, code)) return false;
        } else {
            ++i;
        }
        if (matched == kTokenMemberNameLength) return code == 0;
        if (code != static_cast<unsigned char>(kTokenMemberName[matched])) return false;
        ++matched;
    }
    return matched == kTokenMemberNameLength;
}

}  // namespace

// Malformed text has no one right pairing of its quotes, so every unescaped quote is tried
// as the opening quote of a member name: whichever reading a parser or a person makes, a
// token value behind the name and its colon is masked.
std::string MaskAccessTokens(const std::string& jsonText) {
    const std::vector<std::size_t> quotes = UnescapedQuotes(jsonText);
    std::string masked;
    masked.reserve(jsonText.size());
    std::size_t copied = 0;
    for (std::size_t k = 0; k + 1 < quotes.size(); ++k) {
        if (!IsTokenMemberName(jsonText, quotes[k], quotes[k + 1])) continue;
        std::size_t next = SkipWhitespace(jsonText, quotes[k + 1] + 1);
        if (next >= jsonText.size() || jsonText[next] != ':') continue;
        next = SkipWhitespace(jsonText, next + 1);
        if (next >= jsonText.size() || jsonText[next] != '"') continue;
        // That quote follows a colon or white space, so it is quotes[k + 2]. An unterminated
        // value still must not show: it is masked to the end of the text.
        const std::size_t valueEnd = k + 3 < quotes.size() ? quotes[k + 3] + 1 : jsonText.size();
        if (next < copied) {
            copied = std::max(copied, valueEnd);
            continue;
        }
        masked.append(jsonText, copied, next - copied);
        masked += kAccessTokenMask;
        copied = valueEnd;
    }
    masked.append(jsonText, copied, std::string::npos);
    return masked;
}

}  // namespace tev
