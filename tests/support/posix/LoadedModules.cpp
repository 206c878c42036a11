/*
 * Asks the dynamic loader about libraries already in the process; RTLD_NOLOAD keeps the question
 * from loading them.
 */
#include "support/LoadedModules.h"

#include <dlfcn.h>

namespace testing_support {

bool IsModuleLoaded(const std::filesystem::path& path) {
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!module) return false;
    dlclose(module);
    return true;
}

void ReleaseModule(const std::filesystem::path& path) {
    if (void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        // One close gives back the reference dlopen just added, the other the one held before.
        dlclose(module);
        dlclose(module);
    }
}

}  // namespace testing_support
