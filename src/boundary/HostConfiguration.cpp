#include "boundary/HostConfiguration.h"

#include <cctype>

#include "core/Logger.h"
#include "json/JsonValue.h"

namespace tev {

std::uint64_t ParseHexAddress(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint64_t value = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        // An address that does not fit is no address.
        if (value >> 60) return 0;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        value = (value << 4) | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

void ApplyHostConfiguration(const std::string& configuration) {
    JsonValue parsed;
    parsed.Parse(TextValue(configuration));
    const std::uint64_t address = ParseHexAddress(parsed.Get(TextValue("logger_fn")).GetString());
    if (address == 0) return;
    // The host hands its function over as a number, which is turned back into the function.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto callback = reinterpret_cast<LogCallback>(static_cast<std::uintptr_t>(address));
    if (Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate)) logger->SetCallback(callback);
}

}  // namespace tev
