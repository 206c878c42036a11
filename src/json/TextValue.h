#pragma once

#include <optional>
#include <string>

namespace tev {

// An owned UTF-8 text that may be absent; readers treat absent as empty.
class TextValue {
public:
    TextValue() = default;
    TextValue(const char* text);  // null makes it absent
    TextValue(std::string text);

    bool IsAbsent() const { return !text_.has_value(); }
    const std::string& Text() const;
    const char* CStr() const { return Text().c_str(); }

    friend TextValue operator+(const TextValue& left, const TextValue& right);
    friend bool operator==(const TextValue& left, const TextValue& right) = default;

private:
    std::optional<std::string> text_;
};

}  // namespace tev
