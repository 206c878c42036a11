/*
 * Builds, reads and joins texts that may be absent; joining two absent texts gives a present,
 * empty one, because Text() hides absence.
 */
#include "json/TextValue.h"

#include <utility>

namespace tev {

TextValue::TextValue(const char* text) {
    if (text) text_.emplace(text);
}

TextValue::TextValue(std::string text) : text_(std::move(text)) {}

const std::string& TextValue::Text() const {
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
}

TextValue operator+(const TextValue& left, const TextValue& right) { return TextValue(left.Text() + right.Text()); }

}  // namespace tev
