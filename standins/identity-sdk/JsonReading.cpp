#include "JsonReading.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace standin {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The document's own builder, counting how deep the open objects and arrays are.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool value) { return document_.Bool(value); }
    bool Int(int value) { return document_.Int(value); }
    bool Uint(unsigned value) { return document_.Uint(value); }
    bool Int64(std::int64_t value) { return document_.Int64(value); }
    bool Uint64(std::uint64_t value) { return document_.Uint64(value); }
    bool Double(double value) { return document_.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document_.Key(text, length, copy); }
    bool StartObject() { return Open() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return Open() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return document_.EndArray(elements);
    }

private:
    bool Open() { return ++depth_ <= kDeepestJson; }

    rapidjson::Document& document_;
    unsigned depth_ = 0;
};

}  // namespace

bool ParseJsonObject(std::string_view text, rapidjson::Document& document) {
    document.SetNull();
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // A memory stream of its own: the document's Parse would pass over each byte of a mark alone.
    rapidjson::MemoryStream stream(text.data(), text.size());
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        DepthLimitedBuilder builder(target);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder).IsError();
        return parsed;
    };
    document.Populate(generate);
    if (parsed && document.IsObject()) return true;
    document.SetNull();
    return false;
}

}  // namespace standin
