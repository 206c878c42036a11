#include "platform/Module.h"

#include <dlfcn.h>

#include "platform/LastError.h"
#include "platform/TextConversion.h"

namespace platform {

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    dlerror();
    void* module = dlopen(ConvertUtf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // Windows numbering, so callers treat a failed load alike on both targets.
        constexpr std::uint32_t kModuleNotFound = 126;
        const char* text = dlerror();
        const std::string loaderReason = text ? text : "unknown loader error";
        SetThreadLastError(kModuleNotFound, loaderReason);
        if (reason) *reason = loaderReason;
    }
    return module;
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void UnloadModule(ModuleHandle module) {
    if (module) dlclose(module);
}

}  // namespace platform
