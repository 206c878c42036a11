#include "platform/win32/SystemMessage.h"

#include <windows.h>

#include "platform/TextConversion.h"
#include "platform/win32/WideCast.h"

namespace platform {

std::string SystemMessageText(std::uint32_t code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message = length ? FromWide(text, length) : std::u16string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
        message.pop_back();
    return ConvertUtf16ToUtf8(message);
}

}  // namespace platform
