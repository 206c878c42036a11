/*
 * Gives OpenSSL's reason text for an error code, empty when it knows none.
 */
#include <openssl/err.h>

#include "support/CryptoVectors.h"

namespace testing_support {

std::string CryptoReasonText(std::uint32_t code) {
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "";
}

}  // namespace testing_support
