/*
 * Splits http and https URLs into their parts, decides which endpoints may be contacted, and
 * converts forms to and from their encoded text. ParseUrl is strict and yields a lower-case host
 * without brackets, the form in which IsLoopbackHost compares it; IsPermittedEndpoint joins the
 * two. EncodeForm builds on PercentEncode, and DecodeForm splits the text before it decodes the
 * pieces. The functions share no state, and the parsers report bad input by returning false.
 */
#include "Url.h"

#include <charconv>

namespace standin {

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes percent-encoding and turns '+' into a space: "a%2Bb+c" becomes "a+b c". After false, out
// holds only the part before the broken escape.
bool Decode(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41"
            // has size 3 and goes on.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

// Upper case is missing because the host is lowered before the check. Underscores, escapes and
// non-ASCII bytes are refused.
bool IsHostCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

bool ParseUrl(const std::string& text, Url& url) {
    // Clears what an earlier call left. After false, url may be partly filled and must not be
    // used.
    url = Url{};
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) return false;
    url.scheme = Lower(text.substr(0, schemeEnd));
    if (url.scheme != "http" && url.scheme != "https") return false;
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = text.size();
    const std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;

    std::string portText;
    // An IPv6 address has colons of its own, so the port is looked for after the bracket. In
    // "[::1]:8080" close is 4, the host is the 3 characters from index 1, and the port text starts
    // at index 6.
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        url.host = Lower(authority.substr(1, close - 1));
        // Checks the characters only, not whether they form a proper address.
        if (url.host.empty() || url.host.find_first_not_of("0123456789abcdef:.") != std::string::npos) return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
            if (portText.empty()) return false;
        }
    } else {
        const std::size_t colon = authority.find(':');
        url.host = Lower(authority.substr(0, colon));
        if (url.host.empty()) return false;
        for (char c : url.host)
            if (!IsHostCharacter(c)) return false;
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return false;
        }
    }
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The number must use up the whole text: "80a" stops early and is refused, as are "0" and
        // "65536". from_chars takes neither a leading space nor a plus sign.
        if (error != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
            return false;
        url.port = static_cast<std::uint16_t>(value);
    } else {
        url.port = url.scheme == "https" ? 443 : 80;
    }

    std::size_t fragment = text.find('#', authorityEnd);
    if (fragment == std::string::npos) fragment = text.size();
    url.pathAndQuery = text.substr(authorityEnd, fragment - authorityEnd);
    if (url.pathAndQuery.empty() || url.pathAndQuery.front() == '?') url.pathAndQuery.insert(0, "/");
    for (char c : url.pathAndQuery)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// Expects the host as ParseUrl gives it; "LOCALHOST" or "[::1]" would not match.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.a.b.c in dotted decimal.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::size_t start = 0;
    // The <= lets a trailing dot count as an empty last part: in "127.0.0." start reaches 8, the
    // size, and from_chars fails on the empty range. After a real last part start is size + 1,
    // which ends the loop.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string::npos) end = host.size();
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(host.data() + start, host.data() + end, value);
        if (error != std::errc() || stop != host.data() + end || value > 255) return false;
        ++parts;
        start = end + 1;
    }
    // Short forms such as "127.1" have too few parts and are not taken as loopback.
    return parts == 4;
}

bool IsPermittedEndpoint(const std::string& text) {
    Url url;
    if (!ParseUrl(text, url)) return false;
    return url.scheme == "https" || IsLoopbackHost(url.host);
}

std::string PercentEncode(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A char may be signed; without the cast a byte from 0x80 up could give a negative index
        // into kDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

std::string EncodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // A non-empty out means that a pair came before, since even an empty name and value add
        // "=".
        if (!out.empty()) out += '&';
        out += PercentEncode(name) + "=" + PercentEncode(value);
    }
    return out;
}

// Splitting comes before decoding, so an escaped "%26" stays inside its value. "a&b=1&&c=2=3"
// gives a with an empty value, b with "1" and c with "2=3". Repeated names are kept in order.
// After false, fields still holds the pairs before the broken one.
bool DecodeForm(const std::string& text, FormFields& fields) {
    fields.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        std::string name;
        std::string value;
        if (!Decode(pair.substr(0, equals), name)) return false;
        if (equals != std::string::npos && !Decode(pair.substr(equals + 1), value)) return false;
        fields.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

}  // namespace standin
