#include "RequestData.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Notes the top-level members that tell what a request waits for.
class TopLevelMembers : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TopLevelMembers> {
public:
    explicit TopLevelMembers(RequestData& data) : data_(data) {}

    bool Default() {
        Value(false);
        return true;
    }
    bool Bool(bool value) {
        Value(!value);
        return true;
    }
    bool Null() {
        Value(true);
        return true;
    }
    bool RawNumber(const char* text, rapidjson::SizeType, bool) {
        Value(std::strtod(text, nullptr) == 0);
        return true;
    }
    bool String(const char*, rapidjson::SizeType length, bool) {
        Value(length == 0);
        return true;
    }
    bool Key(const char* name, rapidjson::SizeType length, bool) {
        if (depth_ == 1) member_ = std::string(name, length);
        return true;
    }
    bool StartObject() { return Start(); }
    bool StartArray() { return Start(); }
    bool EndObject(rapidjson::SizeType count) { return End(count); }
    bool EndArray(rapidjson::SizeType count) { return End(count); }

private:
    bool Start() {
        ++depth_;
        return true;
    }
    // Keys inside a member's value are not looked at, so the member's name is still at hand.
    bool End(rapidjson::SizeType count) {
        --depth_;
        Value(count == 0);
        return true;
    }
    // A value at the top level of the object: empty tells whether it counts as false.
    void Value(bool empty) {
        if (depth_ != 1) return;
        if (member_ == "idsdk") data_.identitySdk = true;
        if (member_ == "access_token") data_.accessToken = true;
        if (member_ == "logged_in") data_.signOut = empty;
    }

    RequestData& data_;
    int depth_ = 0;
    std::string member_;
};

}  // namespace

RequestData ReadRequestData(const std::string& text) {
    RequestData data;
    const char* begin = text.c_str();
    std::size_t length = std::strlen(begin);
    // A whole byte order mark is passed over, as the library passes it; a part of one is not JSON.
    constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (length >= 3 && std::memcmp(begin, kByteOrderMark, 3) == 0) {
        begin += 3;
        length -= 3;
    }
    rapidjson::MemoryStream input(begin, length);
    TopLevelMembers handler(data);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(input, handler);
    if (result.IsError()) {
        data = RequestData{};
        std::string reason = rapidjson::GetParseError_En(result.Code());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        data.syntaxError = reason + " at byte " + std::to_string(result.Offset());
    }
    return data;
}
