// Text files read whatever their byte-order mark: the bytes come back as they are on disk,
// and the text is that of a reader written here from the rules. EF BB BF: the bytes after the
// mark; FF FE and FE FF: 16-bit units in that order from the third byte, ending at a zero unit
// (a last odd byte is the low half of a unit), pairs of surrogates joined and a lone one
// written as U+FFFD; anything else: the bytes as they are. Every text ends at its first zero.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/FuzzSupport.h"
#include "util/Files.h"

namespace tev {

namespace {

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

std::string ReferenceUtf16(std::string_view bytes, bool bigEndian) {
    std::vector<char16_t> units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            AppendUtf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(text, high || low ? 0xFFFD : unit);
        }
    }
    return text;
}

std::string UpToZero(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

std::string ReferenceText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return UpToZero(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return ReferenceUtf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return ReferenceUtf16(bytes.substr(2), true);
    return UpToZero(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = fuzz::ScratchFolder() / "text.xml";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(file, bytes);
    const std::u16string path = fuzz::WidePath(file);

    const std::vector<std::uint8_t> read = ReadFileBytes(path);
    fuzz::Check(std::string_view(reinterpret_cast<const char*>(read.data()), read.size()) == bytes,
                "a file's bytes come back as they are");
    const std::string text = ReadTextFile(path);
    const std::string expected = ReferenceText(bytes);
    fuzz::Check(text == expected, "the text is the reference reader's",
                std::to_string(text.size()) + " bytes instead of " + std::to_string(expected.size()));
    return 0;
}

}  // namespace tev
