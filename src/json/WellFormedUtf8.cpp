#include "json/WellFormedUtf8.h"

namespace tev {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence at text[at], or 0 with `piece` set to the length of the
// ill-formed piece there (its longest prefix that could still have begun a sequence).
std::size_t SequenceLength(std::string_view text, std::size_t at, std::size_t& piece) {
    const auto lead = static_cast<unsigned char>(text[at]);
    piece = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next < low || next > high) return 0;
        low = 0x80;
        high = 0xBF;
        piece = i + 1;
    }
    return length;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    std::size_t piece = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at, piece);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ReplaceIllFormedUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t piece = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at, piece);
        if (length == 0) {
            result += kReplacement;
            at += piece;
        } else {
            result.append(text, at, length);
            at += length;
        }
    }
    return result;
}

}  // namespace tev
