/*
 * Words a numeric code with platform::SystemMessage and converts the UTF-16 text to UTF-8.
 */
#include "platform/LastError.h"
#include "platform/TextConversion.h"
#include "support/CryptoVectors.h"

namespace testing_support {

std::string CryptoReasonText(std::uint32_t code) {
    return platform::ConvertUtf16ToUtf8(platform::SystemMessage(code, false));
}

}  // namespace testing_support
