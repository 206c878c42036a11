#pragma once

#include <cstdint>

// Finalises the message handler and destroys the registry; returns the handler's result,
// or 0 when there was none. Creates nothing.
std::int32_t FinalizeLibrary();
