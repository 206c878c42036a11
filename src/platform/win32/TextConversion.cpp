#include "platform/TextConversion.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideCast.h"

namespace platform {

std::string ConvertUtf16ToUtf8(const std::u16string& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, AsWide(wide), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, AsWide(wide), -1, buffer.data(), size, nullptr, nullptr) == 0) return {};
    return std::string(buffer.data());
}

std::u16string ConvertUtf8ToUtf16(const std::string& narrow) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
    if (size <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, buffer.data(), size) == 0) return {};
    return FromWide(buffer.data());
}

}  // namespace platform
