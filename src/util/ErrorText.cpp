/*
 * Turns system error codes into text, either UTF-8 with the number in front or the bare UTF-16
 * message; both fall back on a built-in sentence when the system has no message for
 * kModuleNotFound.
 */
#include "util/ErrorText.h"

#include <cstdio>

#include "platform/LastError.h"
#include "util/Text.h"

namespace tev {

namespace {

const char kModuleNotFoundText[] = "The specified module could not be found.";

}  // namespace

std::string GetErrorText(std::uint32_t code) {
    // Resolved before anything else, because the calls below may themselves change the thread's
    // last error.
    if (code == kThreadLastError) code = platform::GetThreadLastError();
    std::string message = Utf16ToUtf8(platform::SystemMessage(code, true));
    if (message.empty() && code == platform::kModuleNotFound) message = kModuleNotFoundText;
    char number[256];
    std::snprintf(number, sizeof number, "%u (0x%x)", code, code);
    return std::string("Error code: ") + number + " - " + message;
}

std::u16string GetSystemErrorText(std::uint32_t code) {
    std::u16string message = platform::SystemMessage(code, false);
    if (message.empty() && code == platform::kModuleNotFound) message = Utf8ToUtf16(kModuleNotFoundText);
    return message;
}

}  // namespace tev
