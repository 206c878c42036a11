#include "sso/LastErrorText.h"

#include <cstring>

#include "util/Text.h"

namespace Quandrel::WebServices {

std::uint32_t CopyLastErrorText(const std::u16string& lastError, char* buffer, std::size_t capacity) {
    if (buffer == nullptr) return static_cast<std::uint32_t>(lastError.size());
    if (capacity != 0) buffer[0] = '\0';
    const std::string text = tev::Utf16ToUtf8(lastError);
    if (text.size() >= capacity) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<std::uint32_t>(text.size());
}

}  // namespace Quandrel::WebServices
