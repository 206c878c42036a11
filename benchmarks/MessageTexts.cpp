/*
 * Builds the request texts once and hands out references to them, which stay valid until the
 * program ends. Request appends whole records until the wanted size is reached, and Record derives
 * each one from its index alone, so every run gets identical bytes.
 */
#include "MessageTexts.h"

#include <stdexcept>

namespace tev::bench {

namespace {

const char kRequestStart[] =
    R"({"access_token": true, "idsdk": true, "helvix_env": "production", "_timeout": 5000, "locale": "en-GB")";

std::string Record(int index) {
    const std::string n = std::to_string(index);
    return R"({"user": "user)" + n + R"(@example.com", "id": )" + n + R"(, "display_name": "Zo\u00eb M)" + "\xc3\xbc" +
           "ller " + n +
           R"(", "roles": ["reader", "editor"], "active": true, "quota": 1.5e9, "ratio": 0.731, )"
           R"("last_seen": "2024-05-17T09:31:00Z", "note": "line one\nline \"two\"\ttab", )"
           R"("settings": {"theme": "dark", "beta": false, "retries": 3, "proxy": null, "zoom": [1, 1.25, 2]}})";
}

std::string Request(std::size_t size) {
    std::string text = kRequestStart;
    // The start has 101 characters, so for 100 the list is left out and the result is 102 bytes.
    if (text.size() + 1 < size) {
        text += R"(, "context": [)";
        for (int index = 0; text.size() + 2 < size; ++index) {
            if (index) text += ", ";
            text += Record(index);
        }
        text += "]";
    }
    return text + "}";
}

}  // namespace

const std::vector<MessageText>& MessageTexts() {
    static const std::vector<MessageText> texts = {
        {"100 B", Request(100)},
        {"1 KiB", Request(1024)},
        {"64 KiB", Request(64 * 1024)},
        {"1 MiB", Request(1024 * 1024)},
    };
    return texts;
}

const std::string& MessageTextOf(const std::string& label) {
    for (const MessageText& text : MessageTexts())
        if (text.label == label) return text.text;
    throw std::invalid_argument("no message text " + label);
}

}  // namespace tev::bench
