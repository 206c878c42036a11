// Messages through the exports, as a host sends them, with DEV logging on and a host callback
// that checks every line: the library lives, every answer is complete JSON carrying
// "_returnCode", and no access token of the request reaches a log line.
//
// Input: one byte of switches (1: no name, 2: no data), then the name, a zero byte and the data.
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "support/FuzzSupport.h"
#include "support/TokenValues.h"

namespace tev {

namespace {

// The tokens of the request being sent, which no log line may show.
std::vector<std::string> gTokens;
bool gDevLineSeen = false;

// Only a token that cannot stand in a line for another reason can be looked for: long enough,
// letters and digits only (so the answer writes it unchanged), with a digit (so no fixed log
// text holds it), once in the data and not in the name.
bool IsDistinctive(const std::string& token, std::string_view data, std::string_view name) {
    if (token.size() < 6) return false;
    if (!std::all_of(token.begin(), token.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    if (std::none_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    return fuzz::CountOccurrences(data, token) == 1 && name.find(token) == std::string_view::npos;
}

void TEVSDK_CALL CheckLogLine(const char* message, int32_t level) {
    fuzz::Check(message != nullptr, "every log line is text");
    if (level == 6) gDevLineSeen = true;
    const std::string_view line(message);
    for (const std::string& token : gTokens) {
        if (line.find(token) != std::string_view::npos)
            fuzz::Fail("no access token of the request reaches a log line",
                       "a token of " + std::to_string(token.size()) + " characters in a line at level " +
                           std::to_string(level));
    }
}

void CheckAnswer(const char* answer) {
    const std::string_view text(answer);
    fuzz::Check(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
                "an answer is ASCII");
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    fuzz::Check(
        !parsed.HasParseError(), "an answer is complete JSON",
        "parse error at offset " + std::to_string(parsed.GetErrorOffset()) + " of " + std::to_string(text.size()));
    fuzz::Check(parsed.IsObject(), "an answer is a JSON object");
    fuzz::Check(parsed.HasMember("_returnCode") && parsed["_returnCode"].IsNumber(),
                "an answer carries a numeric \"_returnCode\"");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::IsolateWithDevLogging();
    char configuration[96];
    std::snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%llx\"}",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&CheckLogLine)));
    fuzz::Check(InitializeEx_TevSDKIdentityWrapper(configuration) == 0, "the library initialises");
    FreeMessage_TevSDKIdentityWrapper(ProcessMessage_TevSDKIdentityWrapper("GetUserID", "{}"));
    fuzz::Check(gDevLineSeen, "DEV lines reach the host callback");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t switches = bytes[0];
    const std::string rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const std::size_t split = rest.find('\0');
    const std::string name = rest.substr(0, split);
    // The library reads the data as a C string: up to its first zero byte.
    std::string data = split == std::string::npos ? std::string() : rest.substr(split + 1);
    data.resize(std::min(data.size(), data.find('\0')));
    const bool noName = switches & 1;
    const bool noData = switches & 2;

    gTokens.clear();
    for (const fuzz::TokenValue& token : fuzz::AccessTokenValues(data)) {
        if (IsDistinctive(token.text, data, noName ? std::string_view() : std::string_view(name)))
            gTokens.push_back(token.text);
    }
    char* answer =
        ProcessMessage_TevSDKIdentityWrapper(noName ? nullptr : name.c_str(), noData ? nullptr : data.c_str());
    if (noName) {
        fuzz::Check(answer == nullptr, "a message without a name has no answer");
    } else {
        fuzz::Check(answer != nullptr, "a message with a name has an answer");
        CheckAnswer(answer);
    }
    FreeMessage_TevSDKIdentityWrapper(answer);
    gTokens.clear();
    return 0;
}

}  // namespace tev
