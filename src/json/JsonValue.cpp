#include "json/JsonValue.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <vector>

#include "json/JsonNumberText.h"
#include "json/TextBlock.h"
#include "json/WellFormedUtf8.h"

namespace tev {

static_assert(sizeof(std::uintptr_t) == 8, "a handle packs a kind and a 32-bit length beside its form");
static_assert(sizeof(JsonValue) == 16);

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The writer's output stream over a TextBlock. rapidjson finds the reserve-then-write calls it
// uses for its own string buffer by argument-dependent lookup.
struct TextBlockStream {
    using Ch = char;
    TextBlock& block;
    void Put(char c) { block.Put(c); }
    void Flush() {}
};

void PutReserve(TextBlockStream& stream, std::size_t count) { stream.block.Reserve(count); }
void PutUnsafe(TextBlockStream& stream, char c) { stream.block.PutUnsafe(c); }
// The indentation.
void PutN(TextBlockStream& stream, char c, std::size_t count) { stream.block.AppendRepeated(c, count); }

// rapidjson's pretty writer with UTF-8 in and ASCII out, whose strings are escaped a run at a
// time instead of a character at a time: the same bytes for well-formed UTF-8, which is all
// this writer is given.
class AnswerWriter : public rapidjson::PrettyWriter<TextBlockStream, rapidjson::UTF8<>, rapidjson::ASCII<>> {
    using Base = rapidjson::PrettyWriter<TextBlockStream, rapidjson::UTF8<>, rapidjson::ASCII<>>;

public:
    explicit AnswerWriter(TextBlockStream& stream) : Base(stream) { SetIndent(' ', 4); }

    bool String(const char* text, rapidjson::SizeType length, bool = false) {
        PrettyPrefix(rapidjson::kStringType);
        WriteEscaped(os_->block, text, length);
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool = false) { return String(text, length); }

private:
    static void WriteEscaped(TextBlock& out, const char* text, std::size_t length) {
        // What rapidjson escapes below 0x80, and how.
        static const char kEscape[128] = {
            'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f',  'r', 'u', 'u',  //
            'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',  'u', 'u', 'u',  //
            0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    //
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    //
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    //
            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\', 0,   0,   0,    //
        };
        static const char kHex[] = "0123456789ABCDEF";
        auto hex4 = [&](unsigned unit) {
            out.PutUnsafe('\\');
            out.PutUnsafe('u');
            for (int shift = 12; shift >= 0; shift -= 4) out.PutUnsafe(kHex[(unit >> shift) & 15]);
        };
        out.Put('"');
        const auto* in = reinterpret_cast<const unsigned char*>(text);
        std::size_t i = 0;
        while (i < length) {
            std::size_t run = i;
            while (run < length && in[run] < 0x80 && !kEscape[in[run]]) ++run;
            if (run > i) {
                out.Append(std::string_view(text + i, run - i));
                i = run;
                if (i == length) break;
            }
            const unsigned char c = in[i];
            out.Reserve(12);  // the longest escape: a surrogate pair
            if (c < 0x80) {
                out.PutUnsafe('\\');
                out.PutUnsafe(kEscape[c]);
                if (kEscape[c] == 'u') {
                    out.PutUnsafe('0');
                    out.PutUnsafe('0');
                    out.PutUnsafe(kHex[c >> 4]);
                    out.PutUnsafe(kHex[c & 15]);
                }
                ++i;
                continue;
            }
            // Well formed, so the lead byte tells the length; the end of the text bounds it all
            // the same.
            const std::size_t size = std::min<std::size_t>(c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2, length - i);
            unsigned codepoint = c & (0x7F >> size);
            for (std::size_t k = 1; k < size; ++k) codepoint = (codepoint << 6) | (in[i + k] & 0x3F);
            i += size;
            if (codepoint <= 0xFFFF) {
                hex4(codepoint);
            } else {
                const unsigned s = codepoint - 0x10000;
                hex4((s >> 10) + 0xD800);
                hex4((s & 0x3FF) + 0xDC00);
            }
        }
        out.Put('"');
    }
};

const JsonValue sNullValue{};

// The members of a value with a node of its own, in byte-wise order of their names.
using OwnedMembers = std::map<std::string, JsonValue>;

// Byte-wise order of names, as std::string orders them. Names mostly differ in their first
// bytes, which a loop finds sooner than a call to memcmp.
int CompareNames(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

// Bump allocation in chunks that grow, freed all at once with the tree.
class Arena {
public:
    // Starts in the given room, which the arena's owner frees.
    Arena(char* first, std::size_t size)
        : cursor_(first), end_(first + size), nextChunk_(std::clamp(size, kMinChunk, kMaxChunk)) {}
    ~Arena() {
        while (chunks_) {
            Chunk* next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* Allocate(std::size_t size, std::size_t alignment) {
        std::size_t padding = Padding(alignment);
        if (!cursor_ || padding + size > static_cast<std::size_t>(end_ - cursor_)) {
            AddChunk(size + alignment);
            padding = Padding(alignment);
        }
        char* at = cursor_ + padding;
        cursor_ = at + size;
        return at;
    }

private:
    // The bytes from the cursor to the next address of that alignment (a power of two).
    std::size_t Padding(std::size_t alignment) const {
        return (alignment - reinterpret_cast<std::uintptr_t>(cursor_) % alignment) % alignment;
    }
    static constexpr std::size_t kMinChunk = 256;
    static constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

    struct alignas(16) Chunk {
        Chunk* next;
    };

    void AddChunk(std::size_t atLeast) {
        const std::size_t size = std::max(nextChunk_, atLeast);
        if (size > std::numeric_limits<std::size_t>::max() - sizeof(Chunk)) throw std::bad_alloc();
        auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + size));
        if (!chunk) throw std::bad_alloc();
        chunk->next = chunks_;
        chunks_ = chunk;
        cursor_ = reinterpret_cast<char*>(chunk + 1);
        end_ = cursor_ + size;
        nextChunk_ = std::min(nextChunk_ * 2, kMaxChunk);
    }

    Chunk* chunks_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextChunk_;
};

}  // namespace

// The values of one parsed text. Handles that share it count it; the last one frees it. Nothing
// in it changes after Parse. The tree and the arena's first chunk are one block.
struct alignas(16) ParsedTree {
    static ParsedTree* Create(std::size_t textSize) {
        // The text's copy and its parsed values take about three times the room of the text.
        const std::size_t room = std::min(textSize, std::size_t{1} << 30) * 3 + 64;
        void* block = ::operator new(sizeof(ParsedTree) + room);
        return new (block) ParsedTree(static_cast<char*>(block) + sizeof(ParsedTree), room);
    }
    static void Destroy(ParsedTree* tree) noexcept {
        tree->~ParsedTree();
        ::operator delete(tree);
    }
    struct Destroyer {
        void operator()(ParsedTree* tree) const noexcept { Destroy(tree); }
    };

    std::atomic<std::size_t> references{1};
    Arena arena;
    JsonValue root;

private:
    ParsedTree(char* first, std::size_t room) : arena(first, room) {}
};

// A member in a parsed tree.
struct ParsedMember {
    const char* name;
    std::uint32_t nameLength;
    // The name's first four bytes, the first one highest, so that most names order by one
    // comparison (a name holds no NUL, so the zeros past a short name sort it first).
    std::uint32_t namePrefix;
    JsonValue value;

    std::string_view Name() const { return {name, nameLength}; }
};

std::uint32_t NamePrefix(std::string_view name) {
    std::uint32_t prefix = 0;
    for (std::size_t i = 0; i < 4; ++i)
        prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return prefix;
}

bool NameBefore(const ParsedMember& a, const ParsedMember& b) {
    if (a.namePrefix != b.namePrefix) return a.namePrefix < b.namePrefix;
    return CompareNames(a.Name(), b.Name()) < 0;
}

struct JsonValue::Node {
    JsonKind kind = kJsonNull;
    double number = 0;
    std::string text;
    std::vector<JsonValue> elements;
    OwnedMembers members;
};

// Everything that looks inside a handle.
struct JsonAccess {
    // --- parsed values ---

    static JsonKind KindOf(std::uintptr_t head) { return static_cast<JsonKind>((head >> 4) & 0xF); }
    static bool IsObject(std::uintptr_t head) { return (head >> 8) & 1; }
    // A string the parser saw was ASCII, which the writer need not check.
    static bool IsAscii(std::uintptr_t head) { return (head >> 9) & 1; }
    static std::uint32_t LengthOf(std::uintptr_t head) { return static_cast<std::uint32_t>(head >> 32); }

    static JsonValue Parsed(JsonKind kind, std::uint32_t length, std::uintptr_t bits, bool object = false,
                            bool ascii = false) {
        JsonValue value;
        value.head_ = (static_cast<std::uintptr_t>(length) << 32) | (static_cast<std::uintptr_t>(ascii) << 9) |
                      (static_cast<std::uintptr_t>(object) << 8) | (static_cast<std::uintptr_t>(kind) << 4) |
                      static_cast<std::uintptr_t>(JsonValue::Form::Parsed);
        value.bits_ = bits;
        return value;
    }
    static JsonValue ParsedNumber(JsonKind kind, double number) {
        std::uintptr_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        return Parsed(kind, 0, bits);
    }
    static std::string_view TextOf(const JsonValue& parsed) { return {parsed.text_, LengthOf(parsed.head_)}; }
    static const ParsedMember* MembersOf(const JsonValue& parsed) {
        return static_cast<const ParsedMember*>(parsed.items_);
    }
    static const JsonValue* ElementsOf(const JsonValue& parsed) { return static_cast<const JsonValue*>(parsed.items_); }
    static std::uint32_t ObjectSize(const JsonValue& parsed) {
        return IsObject(parsed.head_) ? LengthOf(parsed.head_) : 0;
    }
    static std::uint32_t ArraySize(const JsonValue& parsed) {
        return KindOf(parsed.head_) == kJsonContainer && !IsObject(parsed.head_) ? LengthOf(parsed.head_) : 0;
    }
    // A parsed value without payload pointer (a null node, a boolean or a number), which is
    // copied as it is and may live outside a tree.
    static bool IsScalar(std::uintptr_t head) {
        const JsonKind kind = KindOf(head);
        return JsonValue::FormOf(head) == JsonValue::Form::Parsed &&
               (kind == kJsonNull || kind == kJsonBoolean || kind == kJsonNumber);
    }
    static JsonValue Raw(const JsonValue& scalar) {
        JsonValue value;
        value.head_ = scalar.head_;
        value.bits_ = scalar.bits_;
        return value;
    }

    static double NumberOf(const JsonValue& parsed) {
        const JsonKind kind = KindOf(parsed.head_);
        return kind == kJsonNumber || kind == kJsonBoolean ? parsed.number_ : 0;
    }

    static const ParsedMember* FindParsedMember(const JsonValue& parsed, std::string_view name) {
        const ParsedMember* begin = MembersOf(parsed);
        const ParsedMember* end = begin + ObjectSize(parsed);
        const ParsedMember* found = std::lower_bound(
            begin, end, name, [](const ParsedMember& m, std::string_view n) { return CompareNames(m.Name(), n) < 0; });
        return found != end && found->Name() == name ? found : nullptr;
    }

    // --- shared trees ---

    static ParsedTree* TreeOf(std::uintptr_t head) {
        // The handle carries the tree's address with its form in the low bits.
        return reinterpret_cast<ParsedTree*>(head & ~JsonValue::kFormMask);  // NOLINT(performance-no-int-to-ptr)
    }

    // A counted handle on a value of the tree; no node for a JSON null in it, and a value
    // without pointer as it is.
    static JsonValue Share(ParsedTree* tree, const JsonValue& slot) {
        JsonValue value;
        if (JsonValue::FormOf(slot.head_) == JsonValue::Form::None) return value;
        if (IsScalar(slot.head_)) return Raw(slot);
        tree->references.fetch_add(1, std::memory_order_relaxed);
        value.head_ = reinterpret_cast<std::uintptr_t>(tree) | static_cast<std::uintptr_t>(JsonValue::Form::Shared);
        value.slot_ = &slot;
        return value;
    }

    static void Unshare(ParsedTree* tree) noexcept {
        if (tree->references.fetch_sub(1, std::memory_order_acq_rel) == 1) ParsedTree::Destroy(tree);
    }

    // --- nodes ---

    static JsonValue Owning(std::unique_ptr<JsonValue::Node> node) {
        JsonValue value;
        value.head_ = static_cast<std::uintptr_t>(JsonValue::Form::Owned);
        value.node_ = node.release();
        return value;
    }

    // A node with the parsed value's kind, number and text and no children.
    static std::unique_ptr<JsonValue::Node> NodeLike(const JsonValue& parsed) {
        auto node = std::make_unique<JsonValue::Node>();
        node->kind = KindOf(parsed.head_);
        node->number = NumberOf(parsed);
        if (node->kind == kJsonString) node->text = TextOf(parsed);
        return node;
    }

    // A node of its own for a parsed value, whose children refer into the tree.
    static std::unique_ptr<JsonValue::Node> Thaw(ParsedTree* tree, const JsonValue& parsed) {
        auto node = NodeLike(parsed);
        const ParsedMember* members = MembersOf(parsed);
        for (std::uint32_t i = 0; i < ObjectSize(parsed); ++i)
            node->members.emplace_hint(node->members.end(), std::string(members[i].Name()),
                                       Share(tree, members[i].value));
        const std::uint32_t elementCount = ArraySize(parsed);
        node->elements.reserve(elementCount);
        for (std::uint32_t i = 0; i < elementCount; ++i) node->elements.push_back(Share(tree, ElementsOf(parsed)[i]));
        return node;
    }

    // A deep copy of a parsed value, owning everything (the tree is not known here).
    static JsonValue CopyParsed(const JsonValue& parsed) {
        if (JsonValue::FormOf(parsed.head_) == JsonValue::Form::None) return JsonValue();
        if (IsScalar(parsed.head_)) return Raw(parsed);
        auto node = NodeLike(parsed);
        const ParsedMember* members = MembersOf(parsed);
        for (std::uint32_t i = 0; i < ObjectSize(parsed); ++i)
            node->members.emplace_hint(node->members.end(), std::string(members[i].Name()),
                                       CopyParsed(members[i].value));
        const std::uint32_t elementCount = ArraySize(parsed);
        node->elements.reserve(elementCount);
        for (std::uint32_t i = 0; i < elementCount; ++i) node->elements.push_back(CopyParsed(ElementsOf(parsed)[i]));
        return Owning(std::move(node));
    }

    // --- writing ---

    // Infinite and NaN numbers have no JSON form; they are written as null.
    template <typename Writer>
    static bool WriteNumber(double number, Writer& writer) {
        if (!std::isfinite(number)) return writer.Null();
        // The range test keeps the conversion defined; 2^63 itself is out of range.
        constexpr double kLow = -9223372036854775808.0;
        constexpr double kHigh = 9223372036854775808.0;
        if (number >= kLow && number < kHigh && number == static_cast<double>(static_cast<std::int64_t>(number)))
            return writer.Int64(static_cast<std::int64_t>(number));
        return writer.Double(number);
    }

    // Text that is not well formed is written with U+FFFD for each ill-formed piece, so the
    // writer always finishes.
    template <typename Writer>
    static bool WriteText(std::string_view text, Writer& writer) {
        if (IsWellFormedUtf8(text)) return writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        const std::string repaired = ReplaceIllFormedUtf8(text);
        return writer.String(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()));
    }

    template <typename Writer>
    static bool WriteKey(std::string_view name, Writer& writer) {
        if (IsWellFormedUtf8(name)) return writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        const std::string repaired = ReplaceIllFormedUtf8(name);
        return writer.Key(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()));
    }

    // Each returns false only when the writer refuses, which well-formed text and finite
    // numbers never make it do.
    template <typename Writer>
    static bool Write(const JsonValue& value, Writer& writer) {
        switch (JsonValue::FormOf(value.head_)) {
            case JsonValue::Form::None:
                return writer.Null();
            case JsonValue::Form::Shared:
                return Write(*value.slot_, writer);
            case JsonValue::Form::Owned:
                return WriteNode(*value.node_, writer);
            case JsonValue::Form::Parsed:
                return WriteParsed(value, writer);
        }
        return false;
    }

    template <typename Writer>
    static bool WriteNode(const JsonValue::Node& node, Writer& writer) {
        if (!node.members.empty()) {
            if (!writer.StartObject()) return false;
            for (const auto& [name, member] : node.members)
                if (!WriteKey(name, writer) || !Write(member, writer)) return false;
            return writer.EndObject();
        }
        if (!node.elements.empty()) {
            if (!writer.StartArray()) return false;
            for (const JsonValue& element : node.elements)
                if (!Write(element, writer)) return false;
            return writer.EndArray();
        }
        if (!node.text.empty()) return WriteText(node.text, writer);
        switch (node.kind) {
            case kJsonNull:
                return writer.Null();
            case kJsonContainer:
                return writer.StartObject() && writer.EndObject();
            case kJsonString:
                return WriteText({}, writer);
            case kJsonBoolean:
                return writer.Bool(node.number != 0);
            default:
                return WriteNumber(node.number, writer);
        }
    }

    template <typename Writer>
    static bool WriteParsed(const JsonValue& parsed, Writer& writer) {
        switch (KindOf(parsed.head_)) {
            case kJsonNull:
                return writer.Null();
            case kJsonBoolean:
                return writer.Bool(parsed.number_ != 0);
            case kJsonNumber:
                return WriteNumber(parsed.number_, writer);
            case kJsonString:
                if (IsAscii(parsed.head_))
                    return writer.String(parsed.text_, static_cast<rapidjson::SizeType>(LengthOf(parsed.head_)));
                return WriteText(TextOf(parsed), writer);
            default:
                break;
        }
        const std::uint32_t count = LengthOf(parsed.head_);
        if (IsObject(parsed.head_) || count == 0) {
            if (!writer.StartObject()) return false;
            const ParsedMember* members = MembersOf(parsed);
            for (std::uint32_t i = 0; i < count; ++i)
                if (!WriteKey(members[i].Name(), writer) || !Write(members[i].value, writer)) return false;
            return writer.EndObject();
        }
        if (!writer.StartArray()) return false;
        const JsonValue* elements = ElementsOf(parsed);
        for (std::uint32_t i = 0; i < count; ++i)
            if (!Write(elements[i], writer)) return false;
        return writer.EndArray();
    }

    // The members of the value in order, with `name` standing for `member` in its place: the
    // object the value becomes once that member is set.
    template <typename Writer>
    static bool WriteWithMember(const JsonValue& value, std::string_view name, const JsonValue& member,
                                Writer& writer) {
        if (!writer.StartObject()) return false;
        bool placed = false;
        auto writeOne = [&](std::string_view existing, const JsonValue& existingValue) {
            const int order = CompareNames(existing, name);
            if (!placed && order >= 0) {
                placed = true;
                if (!WriteKey(name, writer) || !Write(member, writer)) return false;
                if (order == 0) return true;
            }
            return WriteKey(existing, writer) && Write(existingValue, writer);
        };
        const JsonValue& target = value.Target();
        if (JsonValue::FormOf(target.head_) == JsonValue::Form::Owned) {
            for (const auto& [existing, existingValue] : target.node_->members)
                if (!writeOne(existing, existingValue)) return false;
        } else if (JsonValue::FormOf(target.head_) == JsonValue::Form::Parsed) {
            const ParsedMember* members = MembersOf(target);
            for (std::uint32_t i = 0; i < ObjectSize(target); ++i)
                if (!writeOne(members[i].Name(), members[i].value)) return false;
        }
        if (!placed && (!WriteKey(name, writer) || !Write(member, writer))) return false;
        return writer.EndObject();
    }

    template <typename Write>
    static void WritePretty(TextBlock& out, Write write) {
        TextBlockStream stream{out};
        AnswerWriter writer(stream);
        write(writer);
    }
};

namespace {

// rapidjson's reader events build the tree directly, one level at a time: a level's values wait
// on a stack until it closes, then move into the arena, an object's members sorted by name.
class TreeBuilder {
public:
    explicit TreeBuilder(Arena& arena) : arena_(arena) { pending_.reserve(kInPlace); }

    bool Null() { return Push(JsonValue()); }
    bool Bool(bool value) { return Push(JsonAccess::ParsedNumber(kJsonBoolean, value ? 1 : 0)); }
    bool Int(int value) { return Number(value); }
    bool Uint(unsigned value) { return Number(value); }
    bool Int64(std::int64_t value) { return Number(static_cast<double>(value)); }
    bool Uint64(std::uint64_t value) { return Number(static_cast<double>(value)); }
    bool Double(double value) { return Number(value); }
    // Numbers arrive as text and become the nearest double: rapidjson's own full-precision
    // conversion reads out of bounds on some long small numbers.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return Number(JsonNumberToDouble(std::string_view(text, length)));
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        bool ascii = false;
        const std::string_view kept = UpToFirstNul(text, length, &ascii);
        return Push(JsonAccess::Parsed(kJsonString, static_cast<std::uint32_t>(kept.size()),
                                       reinterpret_cast<std::uintptr_t>(kept.data()), false, ascii));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        name_ = UpToFirstNul(text, length);
        return true;
    }
    bool StartObject() { return Open(); }
    bool StartArray() { return Open(); }

    bool EndObject(rapidjson::SizeType count) {
        const std::size_t first = pending_.size() - count;
        ParsedMember* members = count ? Allocate<ParsedMember>(count) : nullptr;
        for (std::size_t i = 0; i < count; ++i) new (&members[i]) ParsedMember(std::move(pending_[first + i]));
        const std::uint32_t kept = SortAndKeepLast(members, count);
        return Close(first, JsonAccess::Parsed(kJsonContainer, kept, reinterpret_cast<std::uintptr_t>(members), true));
    }

    bool EndArray(rapidjson::SizeType count) {
        const std::size_t first = pending_.size() - count;
        JsonValue* elements = count ? Allocate<JsonValue>(count) : nullptr;
        for (std::size_t i = 0; i < count; ++i) new (&elements[i]) JsonValue(std::move(pending_[first + i].value));
        return Close(first, JsonAccess::Parsed(kJsonContainer, count, reinterpret_cast<std::uintptr_t>(elements)));
    }

    // The parsed value; a null literal at the top is a node of kind null.
    JsonValue TakeRoot() {
        JsonValue root = std::move(pending_.back().value);
        if (root.IsNull()) return JsonAccess::Parsed(kJsonNull, 0, 0);
        return root;
    }

private:
    bool Number(double value) { return Push(JsonAccess::ParsedNumber(kJsonNumber, value)); }

    bool Push(JsonValue value) {
        pending_.push_back(ParsedMember{name_.data(), static_cast<std::uint32_t>(name_.size()), 0, std::move(value)});
        return true;
    }

    bool Open() {
        if (++depth_ > JsonValue::kMaxDepth) return false;
        return Push(JsonValue());
    }

    bool Close(std::size_t first, JsonValue container) {
        pending_.resize(first);
        pending_.back().value = std::move(container);
        --depth_;
        return true;
    }

    template <typename T>
    T* Allocate(std::size_t count) {
        return static_cast<T*>(arena_.Allocate(sizeof(T) * count, alignof(T)));
    }

    // The text up to its first NUL, kept in the arena with a NUL after it.
    // The text the reader unescaped in place, up to its first NUL (an escaped \u0000). Tells
    // through `ascii` whether a short text is all ASCII.
    static std::string_view UpToFirstNul(const char* text, rapidjson::SizeType length, bool* ascii = nullptr) {
        if (length > 32) {
            const void* nul = std::memchr(text, '\0', length);
            return {text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length};
        }
        unsigned char seen = 0;
        std::size_t kept = 0;
        for (; kept < length && text[kept] != '\0'; ++kept) seen |= static_cast<unsigned char>(text[kept]);
        if (ascii) *ascii = seen < 0x80;
        return {text, kept};
    }

    // Names in byte-wise order; of a name given more than once, the last value stays.
    static std::uint32_t SortAndKeepLast(ParsedMember* members, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) members[i].namePrefix = NamePrefix(members[i].Name());
        // Small objects, the usual ones, sort in place without the merge sort's buffer.
        if (count <= 16) {
            for (std::size_t i = 1; i < count; ++i) {
                if (!NameBefore(members[i], members[i - 1])) continue;
                ParsedMember moving = std::move(members[i]);
                std::size_t j = i;
                for (; j > 0 && NameBefore(moving, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
                members[j] = std::move(moving);
            }
        } else {
            std::stable_sort(members, members + count, NameBefore);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count && members[i + 1].namePrefix == members[i].namePrefix &&
                members[i + 1].Name() == members[i].Name())
                continue;
            if (kept != i) members[kept] = std::move(members[i]);
            ++kept;
        }
        return static_cast<std::uint32_t>(kept);
    }

    // The usual levels wait in room on the stack; larger ones spill to the heap.
    static constexpr std::size_t kInPlace = 32;
    alignas(ParsedMember) std::byte room_[3 * kInPlace * sizeof(ParsedMember)];
    std::pmr::monotonic_buffer_resource resource_{room_, sizeof room_};
    Arena& arena_;
    std::pmr::vector<ParsedMember> pending_{&resource_};
    std::string_view name_;
    int depth_ = 0;
};

}  // namespace

// Booleans and numbers need no node on the heap until they are changed into containers.
JsonValue::JsonValue(bool value) { *this = JsonAccess::ParsedNumber(kJsonBoolean, value ? 1 : 0); }

JsonValue::JsonValue(double value) { *this = JsonAccess::ParsedNumber(kJsonNumber, value); }

JsonValue::JsonValue(const char* text) : JsonValue(TextValue(text)) {}

JsonValue::JsonValue(const TextValue& text) {
    auto node = std::make_unique<Node>();
    node->kind = kJsonString;
    node->text = text.Text();
    *this = JsonAccess::Owning(std::move(node));
}

JsonValue::JsonValue(const JsonValue& other) {
    switch (FormOf(other.head_)) {
        case Form::None:
            break;
        case Form::Owned:
            *this = JsonAccess::Owning(std::make_unique<Node>(*other.node_));
            break;
        case Form::Shared:
            *this = JsonAccess::Share(JsonAccess::TreeOf(other.head_), *other.slot_);
            break;
        case Form::Parsed:
            *this = JsonAccess::IsScalar(other.head_) ? JsonAccess::Raw(other) : JsonAccess::CopyParsed(other);
            break;
    }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) *this = JsonValue(other);
    return *this;
}

void JsonValue::Release() noexcept {
    switch (FormOf(head_)) {
        case Form::Owned:
            delete node_;
            break;
        case Form::Shared:
            JsonAccess::Unshare(JsonAccess::TreeOf(head_));
            break;
        default:
            break;  // a parsed value goes with its tree
    }
    head_ = 0;
    bits_ = 0;
}

JsonValue::Node& JsonValue::OwnNode() {
    switch (FormOf(head_)) {
        case Form::Owned:
            return *node_;
        case Form::Shared:
            *this = JsonAccess::Owning(JsonAccess::Thaw(JsonAccess::TreeOf(head_), *slot_));
            return *node_;
        case Form::Parsed:
            // Only a value without payload is held outside a tree; one inside is only reached
            // read-only.
            assert(JsonAccess::IsScalar(head_));
            *this = JsonAccess::Owning(JsonAccess::NodeLike(*this));
            return *node_;
        default:
            *this = JsonAccess::Owning(std::make_unique<Node>());
            return *node_;
    }
}

bool JsonValue::Parse(const TextValue& text) { return ParseText(text.Text()); }

bool JsonValue::ParseText(std::string_view text) {
    Release();
    if (text.empty()) return false;
    // A whole UTF-8 byte order mark is passed over; a part of one is no JSON.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    std::unique_ptr<ParsedTree, ParsedTree::Destroyer> tree(ParsedTree::Create(text.size()));
    // The tree keeps a copy of the text, which the reader unescapes in place: its strings stay
    // there, and the end of the text is the first NUL, as for the reader's memory stream.
    char* copy = static_cast<char*>(tree->arena.Allocate(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    TreeBuilder builder(tree->arena);
    rapidjson::InsituStringStream input(copy);
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag>(input, builder).IsError()) {
        *this = JsonAccess::Owning(std::make_unique<Node>());
        return false;
    }
    tree->root = builder.TakeRoot();
    ParsedTree* shared = tree.release();
    head_ = reinterpret_cast<std::uintptr_t>(shared) | static_cast<std::uintptr_t>(Form::Shared);
    slot_ = &shared->root;
    return true;
}

TextValue JsonValue::ToString() const {
    if (IsNull()) return TextValue();
    // A block grows in place where a string would copy itself at each step.
    TextBlock block;
    WriteTo(block);
    return TextValue(std::string(block.View()));
}

void JsonValue::WriteTo(TextBlock& out) const {
    if (IsNull()) return;
    JsonAccess::WritePretty(out, [this](auto& writer) { JsonAccess::Write(*this, writer); });
}

TextValue JsonValue::AsString() const {
    if (IsNull()) return TextValue();
    return TextValue(GetString());
}

std::string JsonValue::GetString() const {
    const JsonValue& target = Target();
    switch (FormOf(target.head_)) {
        case Form::Owned:
            return target.node_->text;
        case Form::Parsed:
            if (JsonAccess::KindOf(target.head_) == kJsonString) return std::string(JsonAccess::TextOf(target));
            return std::string();
        default:
            return std::string();
    }
}

bool JsonValue::AsBool() const {
    const JsonValue& target = Target();
    switch (FormOf(target.head_)) {
        case Form::Owned: {
            const Node& node = *target.node_;
            if (node.kind == kJsonBoolean) return node.number != 0;
            if (!node.members.empty() || !node.elements.empty() || !node.text.empty()) return true;
            return node.number != 0;
        }
        case Form::Parsed: {
            const JsonKind kind = JsonAccess::KindOf(target.head_);
            if (kind == kJsonBoolean || kind == kJsonNumber) return target.number_ != 0;
            return JsonAccess::LengthOf(target.head_) != 0;
        }
        default:
            return false;
    }
}

std::int64_t JsonValue::AsInt64() const {
    if (IsNull()) return 0;
    const double number = GetNumber();
    if (std::isnan(number)) return 0;
    if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

JsonKind JsonValue::GetKind() const {
    const JsonValue& target = Target();
    switch (FormOf(target.head_)) {
        case Form::Owned:
            return target.node_->kind;
        case Form::Parsed:
            return JsonAccess::KindOf(target.head_);
        default:
            return kJsonNull;
    }
}

double JsonValue::GetNumber() const {
    const JsonValue& target = Target();
    switch (FormOf(target.head_)) {
        case Form::Owned:
            return target.node_->number;
        case Form::Parsed:
            return JsonAccess::NumberOf(target);
        default:
            return 0;
    }
}

std::size_t JsonValue::ElementCount() const {
    const JsonValue& target = Target();
    if (FormOf(target.head_) == Form::Owned) return target.node_->elements.size();
    if (FormOf(target.head_) == Form::Parsed) return JsonAccess::ArraySize(target);
    return 0;
}

const JsonValue& JsonValue::Element(std::size_t index) const {
    const JsonValue& target = Target();
    if (index < ElementCount()) {
        if (FormOf(target.head_) == Form::Owned) return target.node_->elements[index];
        return JsonAccess::ElementsOf(target)[index];
    }
    return sNullValue;
}

std::size_t JsonValue::MemberCount() const {
    const JsonValue& target = Target();
    if (FormOf(target.head_) == Form::Owned) return target.node_->members.size();
    if (FormOf(target.head_) == Form::Parsed) return JsonAccess::ObjectSize(target);
    return 0;
}

void JsonValue::ForEachMember(const std::function<void(std::string_view, const JsonValue&)>& visit) const {
    const JsonValue& target = Target();
    if (FormOf(target.head_) == Form::Owned) {
        for (const auto& [name, member] : target.node_->members) visit(name, member);
    } else if (FormOf(target.head_) == Form::Parsed) {
        const ParsedMember* members = JsonAccess::MembersOf(target);
        for (std::uint32_t i = 0; i < JsonAccess::ObjectSize(target); ++i) visit(members[i].Name(), members[i].value);
    }
}

JsonValue& JsonValue::operator[](const TextValue& name) {
    Node& node = OwnNode();
    node.kind = kJsonContainer;
    return node.members[name.Text()];
}

const JsonValue& JsonValue::Get(const TextValue& name) const {
    const JsonValue& target = Target();
    if (FormOf(target.head_) == Form::Owned) {
        auto found = target.node_->members.find(name.Text());
        if (found != target.node_->members.end()) return found->second;
    } else if (FormOf(target.head_) == Form::Parsed) {
        if (const ParsedMember* found = JsonAccess::FindParsedMember(target, name.Text())) return found->value;
    }
    assert(sNullValue.IsNull());
    return sNullValue;
}

bool JsonValue::HasMember(const TextValue& name) const {
    const JsonValue& target = Target();
    if (FormOf(target.head_) == Form::Owned) return target.node_->members.count(name.Text()) != 0;
    if (FormOf(target.head_) == Form::Parsed) return JsonAccess::FindParsedMember(target, name.Text()) != nullptr;
    return false;
}

void WriteWithMember(const JsonValue& value, const TextValue& name, const JsonValue& member, TextBlock& out) {
    JsonAccess::WritePretty(out,
                            [&](auto& writer) { JsonAccess::WriteWithMember(value, name.Text(), member, writer); });
}

}  // namespace tev
