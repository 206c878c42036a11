#include "support/LoadedModules.h"

#include <windows.h>

namespace testing_support {

bool IsModuleLoaded(const std::filesystem::path& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

void ReleaseModule(const std::filesystem::path& path) {
    // The lookup takes no reference of its own.
    if (HMODULE module = GetModuleHandleW(path.c_str())) FreeLibrary(module);
}

}  // namespace testing_support
