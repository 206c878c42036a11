/*
 * Converts between UTF-8 and UTF-16 one code point at a time, without a failure result. Decoding
 * takes sequences apart with DecodeSequence and writes them with AppendUtf16; encoding joins
 * surrogate pairs and writes with AppendUtf8. Both loops run on the c_str() text and rely on its
 * closing zero, which ends them and stops each look-ahead inside the buffer. Bytes that are not
 * UTF-8 survive a round trip only when EscapeBytes on the way in is matched by UnescapeBytes on
 * the way out.
 */
#include "platform/UnicodeCodec.h"

#include <cstddef>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Only 0x80..0xFF occur, since every ASCII byte is well-formed.
constexpr char16_t kEscapedByteBase = 0xDC00;

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D, its lower ten 0x200
        // give 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsEscapedByte(char16_t unit) { return unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF; }

// Decodes one sequence at text[index]; false for an ill-formed one, of which it consumes the
// maximal valid prefix (at least one byte).
bool DecodeSequence(const unsigned char* text, std::size_t& index, char32_t& code) {
    const unsigned char lead = text[index++];
    code = lead;
    if (lead < 0x80) return true;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // Limits on the second byte keep out overlong forms (E0, F0), surrogates (ED) and values
        // above U+10FFFF (F4): ED A0 80 would be U+D800 and is refused at A0.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = text[index];
        // The refused byte is not consumed, so it is tried next as a lead: E2 82 41 gives one
        // U+FFFD and then "A".
        if (next < low || next > high) return false;  // a zero byte also stops here
        code = (code << 6) | (next & 0x3F);
        ++index;
        low = 0x80;
        high = 0xBF;
    }
    return true;
}

}  // namespace

std::u16string DecodeUtf8(const std::string& narrow, IllFormedUtf8 illFormed) {
    std::u16string out;
    const auto* text = reinterpret_cast<const unsigned char*>(narrow.c_str());
    std::size_t index = 0;
    char32_t code = 0;
    while (text[index] != 0) {
        const std::size_t start = index;
        if (DecodeSequence(text, index, code)) {
            AppendUtf16(out, code);
        } else if (illFormed == IllFormedUtf8::Replace) {
            AppendUtf16(out, kReplacement);
        } else {
            // Byte by byte, so that the bytes of an ill-formed run come back exactly.
            index = start + 1;
            // With the same E2 82 41, index goes back to just after E2, so the output is U+DCE2,
            // U+DC82, "A".
            out += static_cast<char16_t>(kEscapedByteBase + text[start]);
        }
    }
    return out;
}

std::string EncodeUtf8(const std::u16string& wide, LoneSurrogate lone) {
    std::string out;
    const char16_t* text = wide.c_str();
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half is already used; without this step it would be seen again as a lone
            // surrogate.
            ++i;
        } else if (lone == LoneSurrogate::UnescapeBytes && IsEscapedByte(unit)) {
            // Tested before the general surrogate case, which would turn the escaped byte into
            // U+FFFD.
            out += static_cast<char>(unit - kEscapedByteBase);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace platform
