/*
 * Splits the environment variable's value at commas and throws when an entry equals the member
 * exactly, spaces included; an unset or empty variable lets the call pass.
 */
#include "ThrowingMembers.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Quandrel::WebServices {

void ThrowIfNamed(const char* member) {
    const char* names = std::getenv(kThrowingMembersVariable);
    if (!names) return;
    std::string_view rest(names);
    while (!rest.empty()) {
        const std::size_t end = rest.find(',');
        // For the last name end is npos, and substr then takes the whole rest.
        if (rest.substr(0, end) == member) throw std::runtime_error(std::string(member) + " failed");
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace Quandrel::WebServices
