// Token masking over any text, well formed or not: no access token that a reader could take
// from the text survives it, and in text that parses, masking changes the token values only.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/AccessTokenMask.h"
#include "support/FuzzSupport.h"
#include "support/TokenValues.h"

namespace tev {

namespace {

constexpr std::string_view kMaskedValue = "***";

// A token found once in the text, without the mask's own characters, can only be in the
// masked text if it survived.
bool CanBeLookedFor(const std::string& token, std::string_view text) {
    return !token.empty() && token.find_first_of("\"*") == std::string::npos &&
           fuzz::CountOccurrences(text, token) == 1;
}

bool NamesTheToken(const rapidjson::Value& name) {
    const char* text = name.GetString();
    return strnlen(text, name.GetStringLength()) == 12 && std::memcmp(text, "access_token", 12) == 0;
}

void CompareMasked(const rapidjson::Value& original, const rapidjson::Value& masked, bool tokenValue) {
    if (tokenValue && original.IsString()) {
        fuzz::Check(masked.IsString() && std::string_view(masked.GetString(), masked.GetStringLength()) == kMaskedValue,
                    "a token value is masked");
        return;
    }
    fuzz::Check(original.GetType() == masked.GetType(), "masking keeps every value's kind");
    if (original.IsObject()) {
        fuzz::Check(original.MemberCount() == masked.MemberCount(), "masking keeps every member");
        for (auto a = original.MemberBegin(), b = masked.MemberBegin(); a != original.MemberEnd(); ++a, ++b) {
            fuzz::Check(a->name == b->name, "masking keeps every member's name");
            CompareMasked(a->value, b->value, NamesTheToken(a->name));
        }
    } else if (original.IsArray()) {
        fuzz::Check(original.Size() == masked.Size(), "masking keeps every element");
        for (rapidjson::SizeType i = 0; i < original.Size(); ++i) CompareMasked(original[i], masked[i], false);
    } else {
        fuzz::Check(original == masked, "masking keeps every value but the tokens");
    }
}

// Bounds the comparison's recursion as the library bounds its own.
bool NestedAtMost(std::string_view text, int limit) {
    int depth = 0;
    for (char c : text) {
        if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string masked = MaskAccessTokens(text);

    for (const fuzz::TokenValue& token : fuzz::AccessTokenValues(text)) {
        if (!CanBeLookedFor(token.text, text)) continue;
        if (masked.find(token.text) != std::string::npos)
            fuzz::Fail("no access token survives masking", "the token of " + std::to_string(token.text.size()) +
                                                               " bytes at offset " + std::to_string(token.offset));
    }

    if (!NestedAtMost(text, 256)) return 0;
    rapidjson::Document original;
    original.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (original.HasParseError()) return 0;
    rapidjson::Document after;
    after.Parse<rapidjson::kParseIterativeFlag>(masked.data(), masked.size());
    fuzz::Check(!after.HasParseError(), "masked JSON is still JSON");
    CompareMasked(original, after, false);
    return 0;
}

}  // namespace tev
