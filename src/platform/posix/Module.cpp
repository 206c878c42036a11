#include "platform/Module.h"

#include <dlfcn.h>

#include "platform/TextConversion.h"

namespace platform {

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    dlerror();
    void* module = dlopen(ConvertUtf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && reason) {
        const char* text = dlerror();
        *reason = text ? text : "unknown loader error";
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
