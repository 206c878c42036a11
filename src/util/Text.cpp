/*
 * Converts between UTF-8 and UTF-16 through the platform, trims whitespace and decodes Base64. The
 * functions share no state.
 */
#include "util/Text.h"

#include "platform/TextConversion.h"

namespace tev {

void Utf16ToUtf8(const std::u16string& wide, std::string& narrow) { narrow = platform::ConvertUtf16ToUtf8(wide); }

std::string Utf16ToUtf8(const std::u16string& wide) { return platform::ConvertUtf16ToUtf8(wide); }

void Utf8ToUtf16(const std::string& narrow, std::u16string& wide) { wide = platform::ConvertUtf8ToUtf16(narrow); }

std::u16string Utf8ToUtf16(const std::string& narrow) { return platform::ConvertUtf8ToUtf16(narrow); }

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The -1 covers '=' and line breaks alike, so either one ends the decoding.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string TrimWhitespace(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    // For a text of whitespace alone, begin has reached end, and the result is empty.
    return text.substr(begin, end - begin);
}

std::size_t Base64Decode(const std::string& encoded, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    int group[4];
    int count = 0;
    // Writes one byte fewer than the characters present, and reads only the group entries that
    // were filled. For "TWE=" the values 19, 22, 4 give (19 << 2) + 1 = 77 and (6 << 4) + 1 = 97,
    // the text "Ma".
    auto flush = [&](int present) {
        if (present >= 2) bytes.push_back(static_cast<std::uint8_t>((group[0] << 2) + (group[1] >> 4)));
        if (present >= 3) bytes.push_back(static_cast<std::uint8_t>(((group[1] & 0x0F) << 4) + (group[2] >> 2)));
        if (present >= 4) bytes.push_back(static_cast<std::uint8_t>(((group[2] & 0x03) << 6) + group[3]));
    };
    for (char c : encoded) {
        const int value = Base64Value(c);
        if (value < 0) break;
        group[count++] = value;
        if (count == 4) {
            flush(4);
            count = 0;
        }
    }
    // Handles a last group of two or three characters; a count of 0 or 1 adds nothing, as one
    // character holds only six bits.
    flush(count);
    return bytes.size();
}

}  // namespace tev
