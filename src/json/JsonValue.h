#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json/TextValue.h"

namespace tev {

enum JsonKind : std::int32_t {
    kJsonNull = 0,
    kJsonContainer = 1,  // object or array: members or elements decide which
    kJsonString = 2,
    kJsonNumber = 3,
    kJsonBoolean = 4,
};

// A handle owning at most one node; no node is the JSON null. Copies are deep.
class JsonValue {
public:
    // Deeper nesting is refused by Parse: the converters and the writer recurse.
    static constexpr int kMaxDepth = 256;

    JsonValue() = default;
    explicit JsonValue(bool value);
    explicit JsonValue(double value);
    explicit JsonValue(const char* text);
    explicit JsonValue(const TextValue& text);
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept = default;
    ~JsonValue();

    // True when the whole text was one valid JSON value. Malformed text leaves an empty
    // null node; absent or empty text leaves no node.
    bool Parse(const TextValue& text);

    // Pretty-printed JSON with 4-space indentation and ASCII output; absent without node.
    // Always complete: ill-formed UTF-8 is written as U+FFFD, infinite and NaN numbers as null.
    TextValue ToString() const;

    TextValue AsString() const;
    std::string GetString() const;
    bool AsBool() const;
    std::int64_t AsInt64() const;

    // Mutable access: makes this value a container and the member if missing.
    JsonValue& operator[](const TextValue& name);
    // Read-only access: the member, or a shared null value when there is none.
    const JsonValue& Get(const TextValue& name) const;
    bool HasMember(const TextValue& name) const;
    bool IsNull() const { return node_ == nullptr; }

    struct Node {
        JsonKind kind = kJsonNull;
        double number = 0;
        std::string text;
        std::vector<JsonValue> elements;
        std::map<std::string, JsonValue> members;
    };
    // The node, for readers that walk a tree; null when there is none.
    const Node* GetNode() const { return node_.get(); }

private:
    friend struct JsonConversion;
    std::unique_ptr<Node> node_;
};

}  // namespace tev
