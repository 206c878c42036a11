#pragma once

#include <cstdint>

namespace tev {

// Finalises the message handler and destroys the registry; returns the handler's result,
// or 0 when there was none. Creates nothing.
std::int32_t FinalizeLibrary();

// What the platform's unload hook does: finalises, then deletes the objects kept until unload
// (the registry's mutex last). Never throws.
void UnloadLibrary() noexcept;

}  // namespace tev
