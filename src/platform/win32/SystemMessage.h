#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The system's own message text for a Win32 error code, without the trailing line break.
std::string SystemMessageText(std::uint32_t code);

}  // namespace platform
