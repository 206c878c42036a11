// Base64 decoding against a decoder written here from the rules: the standard alphabet,
// decoding ends at the end, at the first '=' or at the first character outside the alphabet,
// each full group of four gives three bytes, a last group of two or three gives one or two, a
// single leftover character gives nothing; the buffer's earlier contents are replaced.
#include <cstdint>
#include <string>
#include <vector>

#include "support/FuzzSupport.h"
#include "util/Text.h"

namespace tev {

namespace {

std::vector<std::uint8_t> ReferenceDecode(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned> values;
    for (char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos) break;
        values.push_back(static_cast<unsigned>(value));
    }
    // 6 bits per character, taken in order; every complete byte is output.
    std::vector<std::uint8_t> bytes;
    unsigned bits = 0;
    int count = 0;
    for (unsigned value : values) {
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The buffer's earlier contents must go, whatever they were.
    std::vector<std::uint8_t> decoded(size % 7, 0xA5);
    const std::size_t count = Base64Decode(text, decoded);
    const std::vector<std::uint8_t> expected = ReferenceDecode(text);
    fuzz::Check(count == decoded.size(), "the result is the number of bytes in the buffer");
    fuzz::Check(decoded == expected, "the bytes are those of the reference decoder",
                std::to_string(decoded.size()) + " bytes instead of " + std::to_string(expected.size()));
    return 0;
}

}  // namespace tev
