/*
 * Prepares text for display in two separate ways. WithTokensHidden parses an answer, lets
 * HideTokens change the parsed tree in place, and prints the tree again only if something changed.
 * OnOneLine works on plain characters and needs no parser.
 */
#include "Display.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <vector>

namespace {

bool HideTokens(rapidjson::Value& root, rapidjson::Document::AllocatorType& allocator) {
    bool hidden = false;
    // A stack instead of recursion: nesting costs no call depth.
    std::vector<rapidjson::Value*> pending{&root};
    while (!pending.empty()) {
        rapidjson::Value* value = pending.back();
        pending.pop_back();
        if (value->IsArray()) {
            for (auto& element : value->GetArray()) pending.push_back(&element);
        } else if (value->IsObject()) {
            for (auto& member : value->GetObject()) {
                // Only a string is replaced. An "access_token" that holds an object or array is
                // searched like any other member.
                if (member.value.IsString() && member.name == "access_token") {
                    const rapidjson::SizeType length = member.value.GetStringLength();
                    const std::string shown =
                        "<token of " + std::to_string(length) + (length == 1 ? " character>" : " characters>");
                    // The allocator makes the document copy the text, since shown ends with this
                    // block.
                    member.value.SetString(shown.c_str(), static_cast<rapidjson::SizeType>(shown.size()), allocator);
                    hidden = true;
                } else {
                    pending.push_back(&member.value);
                }
            }
        }
    }
    return hidden;
}

}  // namespace

std::string WithTokensHidden(const std::string& answer) {
    rapidjson::Document document;
    document.Parse(answer.c_str(), answer.size());
    // With nothing hidden, the original bytes go back, so spacing and number formatting stay as
    // they were.
    if (document.HasParseError() || !HideTokens(document, document.GetAllocator())) return answer;
    // Written as the library writes its answers: four spaces of indentation, ASCII escapes.
    rapidjson::StringBuffer text;
    rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(text);
    writer.SetIndent(' ', 4);
    document.Accept(writer);
    // A zero character inside a string is written as an escape, so the terminator read here is the
    // real end.
    return text.GetString();
}

std::string OnOneLine(const std::string& message) {
    std::string line;
    line.reserve(message.size());
    std::size_t i = 0;
    while (i < message.size()) {
        if (message[i] != '\r' && message[i] != '\n') {
            line += message[i++];
            continue;
        }
        // One run of breaks and indentation is consumed whole: "a\r\n  b\n" becomes "a b".
        while (i < message.size() &&
               (message[i] == '\r' || message[i] == '\n' || message[i] == ' ' || message[i] == '\t'))
            ++i;
        if (i < message.size()) line += ' ';
    }
    return line;
}
