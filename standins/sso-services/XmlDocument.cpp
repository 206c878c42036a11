#include "XmlDocument.h"

#include <cstdint>

namespace Quandrel::WebServices::Standin {

namespace {

constexpr std::string_view kWhitespace = " \t\r\n";
// "&#x10FFFF;" and a little room.
constexpr std::size_t kLongestEntity = 12;

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Appends the character data with its entities resolved; false on an entity it does not know.
bool AppendDecoded(std::string& out, std::string_view data) {
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t amp = data.find('&', at);
        out.append(data.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
        if (amp == std::string_view::npos) return true;
        // Entities are short: looking further than that for the ';' would rescan the text.
        const std::size_t semicolon = data.substr(0, amp + kLongestEntity).find(';', amp);
        if (semicolon == std::string_view::npos) return false;
        const std::string_view entity = data.substr(amp + 1, semicolon - amp - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            std::uint32_t code = 0;
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty()) return false;
            for (const char c : digits) {
                std::uint32_t digit = 0;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<std::uint32_t>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<std::uint32_t>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<std::uint32_t>(c - 'A' + 10);
                } else {
                    return false;
                }
                code = code * (hex ? 16u : 10u) + digit;
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
        at = semicolon + 1;
    }
    return true;
}

}  // namespace

const std::string* XmlElement::Attribute(std::string_view attributeName) const {
    for (const auto& [key, value] : attributes) {
        if (key == attributeName) return &value;
    }
    return nullptr;
}

bool XmlDocument::Parse(std::string_view text) {
    elements_.clear();
    if (ParseInto(text)) return true;
    elements_.clear();
    return false;
}

bool XmlDocument::ParseInto(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::size_t> open;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '<') {
            const std::size_t next = text.find('<', at);
            const std::string_view data =
                text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
            if (open.empty()) {
                if (data.find_first_not_of(kWhitespace) != std::string_view::npos) return false;
            } else if (!AppendDecoded(elements_[open.back()].text, data)) {
                return false;
            }
            if (next == std::string_view::npos) break;
            at = next;
            continue;
        }
        const std::string_view rest = text.substr(at);
        if (rest.substr(0, 2) == "<?") {
            const std::size_t end = text.find("?>", at + 2);
            if (end == std::string_view::npos) return false;
            at = end + 2;
        } else if (rest.substr(0, 4) == "<!--") {
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos) return false;
            at = end + 3;
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t end = text.find("]]>", at + 9);
            if (end == std::string_view::npos || open.empty()) return false;
            elements_[open.back()].text.append(text.substr(at + 9, end - at - 9));
            at = end + 3;
        } else if (rest.substr(0, 2) == "<!") {
            return false;  // no document type declarations, and so no entities of their own
        } else if (rest.substr(0, 2) == "</") {
            const std::size_t end = text.find('>', at + 2);
            if (end == std::string_view::npos || open.empty()) return false;
            std::string_view name = text.substr(at + 2, end - at - 2);
            const std::size_t last = name.find_last_not_of(kWhitespace);
            name = name.substr(0, last == std::string_view::npos ? 0 : last + 1);
            if (name != elements_[open.back()].name) return false;
            open.pop_back();
            at = end + 1;
        } else {
            // A start tag.
            std::size_t cursor = at + 1;
            while (cursor < text.size() && IsNameCharacter(text[cursor])) ++cursor;
            if (cursor == at + 1) return false;
            if (open.empty() && !elements_.empty()) return false;  // a second root
            if (open.size() >= kMaxDepth) return false;
            XmlElement element;
            element.name = std::string(text.substr(at + 1, cursor - at - 1));
            bool selfClosing = false;
            for (;;) {
                const std::size_t token = text.find_first_not_of(kWhitespace, cursor);
                if (token == std::string_view::npos) return false;
                if (text[token] == '>') {
                    cursor = token + 1;
                    break;
                }
                if (text.substr(token, 2) == "/>") {
                    selfClosing = true;
                    cursor = token + 2;
                    break;
                }
                if (token == cursor) return false;  // attributes are separated by whitespace
                std::size_t nameEnd = token;
                while (nameEnd < text.size() && IsNameCharacter(text[nameEnd])) ++nameEnd;
                if (nameEnd == token) return false;
                const std::size_t equals = text.find_first_not_of(kWhitespace, nameEnd);
                if (equals == std::string_view::npos || text[equals] != '=') return false;
                const std::size_t quote = text.find_first_not_of(kWhitespace, equals + 1);
                if (quote == std::string_view::npos || (text[quote] != '"' && text[quote] != '\'')) return false;
                const std::size_t close = text.find(text[quote], quote + 1);
                if (close == std::string_view::npos) return false;
                const std::string_view raw = text.substr(quote + 1, close - quote - 1);
                if (raw.find('<') != std::string_view::npos) return false;
                std::string value;
                if (!AppendDecoded(value, raw)) return false;
                std::string attributeName(text.substr(token, nameEnd - token));
                if (element.attributes.size() >= kMaxAttributes || element.Attribute(attributeName)) return false;
                element.attributes.emplace_back(std::move(attributeName), std::move(value));
                cursor = close + 1;
            }
            const std::size_t index = elements_.size();
            if (!open.empty()) elements_[open.back()].children.push_back(index);
            elements_.push_back(std::move(element));
            if (!selfClosing) open.push_back(index);
            at = cursor;
        }
    }
    return open.empty() && !elements_.empty();
}

const XmlElement* XmlDocument::Child(const XmlElement& parent, std::string_view name) const {
    for (const std::size_t index : parent.children) {
        if (elements_[index].name == name) return &elements_[index];
    }
    return nullptr;
}

std::vector<const XmlElement*> XmlDocument::Children(const XmlElement& parent, std::string_view name) const {
    std::vector<const XmlElement*> found;
    for (const std::size_t index : parent.children) {
        if (elements_[index].name == name) found.push_back(&elements_[index]);
    }
    return found;
}

std::string EscapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace Quandrel::WebServices::Standin
