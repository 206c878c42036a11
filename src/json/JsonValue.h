#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/TextValue.h"

namespace tev {

class TextBlock;

enum JsonKind : std::int32_t {
    kJsonNull = 0,
    kJsonContainer = 1,  // object or array: members or elements decide which
    kJsonString = 2,
    kJsonNumber = 3,
    kJsonBoolean = 4,
};

// A handle owning at most one node; no node is the JSON null. Copies behave as deep copies.
//
// Parse builds a parsed tree: every value of the text in one arena, shared by the handles that
// copy it and never changed. Changing a value that lies in a tree first gives that value a node
// of its own, whose members and elements still refer into the tree, so a copy of a request costs
// nothing until it is changed, and then only the levels that change are copied.
class JsonValue {
public:
    // Deeper nesting is refused by Parse as each level opens: the writer and the copies recurse.
    static constexpr int kMaxDepth = 256;

    JsonValue() = default;
    explicit JsonValue(bool value);
    explicit JsonValue(double value);
    explicit JsonValue(const char* text);
    explicit JsonValue(const TextValue& text);
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept : head_(other.head_), bits_(other.bits_) {
        other.head_ = 0;
        other.bits_ = 0;
    }
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept {
        if (this != &other) {
            if (head_) Release();
            head_ = other.head_;
            bits_ = other.bits_;
            other.head_ = 0;
            other.bits_ = 0;
        }
        return *this;
    }
    ~JsonValue() {
        if (head_) Release();
    }

    // True when the whole text was one valid JSON value. Malformed text leaves an empty
    // null node; absent or empty text leaves no node.
    bool Parse(const TextValue& text);
    bool ParseText(std::string_view text);

    // Pretty-printed JSON with 4-space indentation and ASCII output; absent without node.
    // Always complete: ill-formed UTF-8 is written as U+FFFD, infinite and NaN numbers as null.
    TextValue ToString() const;
    // The same text appended to the block; nothing without node.
    void WriteTo(TextBlock& out) const;

    TextValue AsString() const;
    std::string GetString() const;
    bool AsBool() const;
    std::int64_t AsInt64() const;

    // Mutable access: makes this value a container and the member if missing.
    JsonValue& operator[](const TextValue& name);
    // Read-only access: the member, or a shared null value when there is none.
    const JsonValue& Get(const TextValue& name) const;
    bool HasMember(const TextValue& name) const;
    bool IsNull() const { return FormOf(head_) == Form::None; }

    // The node's kind and number; kJsonNull and 0 without node.
    JsonKind GetKind() const;
    double GetNumber() const;

    // For readers that walk a tree: the elements of an array (an element past the end is a
    // shared null value), and the members of an object in byte-wise order of their names.
    std::size_t ElementCount() const;
    const JsonValue& Element(std::size_t index) const;
    std::size_t MemberCount() const;
    void ForEachMember(const std::function<void(std::string_view name, const JsonValue& value)>& visit) const;

private:
    friend struct JsonAccess;
    struct Node;

    // The low bits of head_ tell what the handle holds:
    //   None    no node (head_ is 0)
    //   Owned   node_: a node of its own, on the heap
    //   Shared  a counted reference to a parsed tree (the rest of head_) and slot_, the value in it
    //   Parsed  a value inside a parsed tree: the kind and a length in head_, the payload
    //           (number, text, members or elements) in the union; outside a tree only a value
    //           without pointer (a null node, a boolean, a number)
    enum class Form : std::uintptr_t { None = 0, Owned = 1, Shared = 2, Parsed = 3 };
    static constexpr std::uintptr_t kFormMask = 0xF;
    static Form FormOf(std::uintptr_t head) { return static_cast<Form>(head & kFormMask); }

    // The value that read-only operations look at: the tree's slot for a shared handle.
    const JsonValue& Target() const { return FormOf(head_) == Form::Shared ? *slot_ : *this; }
    // Makes this handle hold a node of its own (creating one for no node) and returns it.
    Node& OwnNode();
    void Release() noexcept;

    std::uintptr_t head_ = 0;
    union {
        Node* node_;
        const JsonValue* slot_;
        double number_;
        const char* text_;
        const void* items_;
        std::uintptr_t bits_ = 0;
    };
};

// Appends the text that `value` would have after value[name] = member, leaving value as it is
// (an answer is written with its return code so, without first copying the request's top level).
void WriteWithMember(const JsonValue& value, const TextValue& name, const JsonValue& member, TextBlock& out);

}  // namespace tev
