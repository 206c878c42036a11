#include "json/JsonValue.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "json/JsonNumberText.h"
#include "json/WellFormedUtf8.h"

namespace tev {

namespace {

const JsonValue sNullValue;

// rapidjson's default parser recurses once per level, so a text nested too deeply would
// exhaust the stack before it could fail. Counting brackets outside strings is enough:
// any text deeper than the limit is refused before it reaches the parser.
bool NestingWithinLimit(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string UpToFirstNul(const char* text, rapidjson::SizeType length) {
    return std::string(text, strnlen(text, length));
}

// Numbers reach the document as the nearest double to their text. rapidjson's own
// full-precision conversion reads out of bounds on some long small numbers, so the
// reader hands numbers over as text.
class NearestDoubleNumbers {
public:
    explicit NearestDoubleNumbers(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool value) { return document_.Bool(value); }
    bool Int(int value) { return document_.Int(value); }
    bool Uint(unsigned value) { return document_.Uint(value); }
    bool Int64(std::int64_t value) { return document_.Int64(value); }
    bool Uint64(std::uint64_t value) { return document_.Uint64(value); }
    bool Double(double value) { return document_.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return document_.Double(JsonNumberToDouble(std::string_view(text, length)));
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document_.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType count) { return document_.EndObject(count); }
    bool StartArray() { return document_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document_.EndArray(count); }

private:
    rapidjson::Document& document_;
};

// False when the text is not one valid JSON value.
bool ParseDocument(const std::string& source, rapidjson::Document& document) {
    bool parsed = false;
    auto generate = [&source, &parsed](rapidjson::Document& target) {
        NearestDoubleNumbers handler(target);
        rapidjson::MemoryStream memory(source.data(), source.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(input, handler).IsError();
        return parsed;
    };
    document.Populate(generate);
    return parsed;
}

}  // namespace

struct JsonConversion {
    static void FromRapid(const rapidjson::Value& source, JsonValue::Node& node) {
        node = JsonValue::Node{};
        node.kind = kJsonContainer;
        switch (source.GetType()) {
            case rapidjson::kNullType:
                node.kind = kJsonNull;
                break;
            case rapidjson::kFalseType:
            case rapidjson::kTrueType:
                node.kind = kJsonBoolean;
                node.number = source.GetBool() ? 1 : 0;
                break;
            case rapidjson::kObjectType:
                for (const auto& member : source.GetObject()) {
                    JsonValue& target =
                        node.members[UpToFirstNul(member.name.GetString(), member.name.GetStringLength())];
                    Assign(member.value, target);
                }
                break;
            case rapidjson::kArrayType:
                for (const auto& element : source.GetArray()) Assign(element, node.elements.emplace_back());
                break;
            case rapidjson::kStringType:
                node.kind = kJsonString;
                node.text = UpToFirstNul(source.GetString(), source.GetStringLength());
                break;
            case rapidjson::kNumberType:
                node.kind = kJsonNumber;
                node.number = source.GetDouble();
                break;
        }
    }

    // A JSON null member or element is a value without node.
    static void Assign(const rapidjson::Value& source, JsonValue& target) {
        if (source.IsNull()) {
            target.node_.reset();
            return;
        }
        target.node_ = std::make_unique<JsonValue::Node>();
        FromRapid(source, *target.node_);
    }

    // Copied into the document's allocator, made well formed where it is not.
    static rapidjson::Value WritableText(const std::string& text, rapidjson::MemoryPoolAllocator<>& allocator) {
        if (IsWellFormedUtf8(text))
            return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
        const std::string repaired = ReplaceIllFormedUtf8(text);
        return rapidjson::Value(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()), allocator);
    }

    // Infinite and NaN numbers have no JSON form; they are written as null.
    static void SetNumber(double number, rapidjson::Value& target) {
        if (!std::isfinite(number)) {
            target.SetNull();
            return;
        }
        // The range test keeps the conversion defined; 2^63 itself is out of range.
        constexpr double kLow = -9223372036854775808.0;
        constexpr double kHigh = 9223372036854775808.0;
        if (number >= kLow && number < kHigh && number == static_cast<double>(static_cast<std::int64_t>(number))) {
            target.SetInt64(static_cast<std::int64_t>(number));
        } else {
            target.SetDouble(number);
        }
    }

    static void ToRapid(const JsonValue& value, rapidjson::Value& target, rapidjson::MemoryPoolAllocator<>& allocator) {
        const JsonValue::Node* node = value.node_.get();
        if (!node) {
            target.SetNull();
        } else if (!node->members.empty()) {
            target.SetObject();
            for (const auto& [name, member] : node->members) {
                rapidjson::Value key = WritableText(name, allocator);
                rapidjson::Value item;
                ToRapid(member, item, allocator);
                target.AddMember(key, item, allocator);
            }
        } else if (!node->elements.empty()) {
            target.SetArray();
            for (const auto& element : node->elements) {
                rapidjson::Value item;
                ToRapid(element, item, allocator);
                target.PushBack(item, allocator);
            }
        } else if (!node->text.empty()) {
            target = WritableText(node->text, allocator);
        } else {
            switch (node->kind) {
                case kJsonNull:
                    target.SetNull();
                    break;
                case kJsonContainer:
                    target.SetObject();
                    break;
                case kJsonString:
                    target.SetString("", 0);
                    break;
                case kJsonBoolean:
                    target.SetBool(node->number != 0);
                    break;
                default:
                    SetNumber(node->number, target);
                    break;
            }
        }
    }
};

JsonValue::JsonValue(bool value) : node_(std::make_unique<Node>()) {
    node_->kind = kJsonBoolean;
    node_->number = value ? 1 : 0;
}

JsonValue::JsonValue(double value) : node_(std::make_unique<Node>()) {
    node_->kind = kJsonNumber;
    node_->number = value;
}

JsonValue::JsonValue(const char* text) : JsonValue(TextValue(text)) {}

JsonValue::JsonValue(const TextValue& text) : node_(std::make_unique<Node>()) {
    node_->kind = kJsonString;
    node_->text = text.Text();
}

JsonValue::JsonValue(const JsonValue& other) : node_(other.node_ ? std::make_unique<Node>(*other.node_) : nullptr) {}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) node_ = other.node_ ? std::make_unique<Node>(*other.node_) : nullptr;
    return *this;
}

JsonValue::~JsonValue() = default;

bool JsonValue::Parse(const TextValue& text) {
    node_.reset();
    const std::string& source = text.Text();
    if (source.empty()) return false;
    node_ = std::make_unique<Node>();
    if (!NestingWithinLimit(source, kMaxDepth)) return false;
    rapidjson::Document document;
    if (!ParseDocument(source, document)) return false;
    JsonConversion::FromRapid(document, *node_);
    return true;
}

TextValue JsonValue::ToString() const {
    if (!node_) return TextValue();
    rapidjson::Document document;
    JsonConversion::ToRapid(*this, document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    writer.SetIndent(' ', 4);
    document.Accept(writer);  // complete: the document holds only well-formed text and finite numbers
    return TextValue(std::string(buffer.GetString(), buffer.GetSize()));
}

TextValue JsonValue::AsString() const { return node_ ? TextValue(node_->text) : TextValue(); }

std::string JsonValue::GetString() const { return node_ ? node_->text : std::string(); }

bool JsonValue::AsBool() const {
    if (!node_) return false;
    if (node_->kind == kJsonBoolean) return node_->number != 0;
    if (!node_->members.empty() || !node_->elements.empty() || !node_->text.empty()) return true;
    return node_->number != 0;
}

std::int64_t JsonValue::AsInt64() const {
    if (!node_ || std::isnan(node_->number)) return 0;
    if (node_->number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (node_->number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(node_->number);
}

JsonValue& JsonValue::operator[](const TextValue& name) {
    if (!node_) node_ = std::make_unique<Node>();
    node_->kind = kJsonContainer;
    return node_->members[name.Text()];
}

const JsonValue& JsonValue::Get(const TextValue& name) const {
    if (node_) {
        auto found = node_->members.find(name.Text());
        if (found != node_->members.end()) return found->second;
    }
    assert(sNullValue.IsNull());
    return sNullValue;
}

bool JsonValue::HasMember(const TextValue& name) const { return node_ && node_->members.count(name.Text()) != 0; }

}  // namespace tev
