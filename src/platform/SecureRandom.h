#pragma once

#include <cstddef>

namespace platform {

// Fills the buffer from the system's cryptographic random source; false when it cannot.
bool FillSecureRandom(void* buffer, std::size_t size);

}  // namespace platform
