#include "platform/Module.h"

#include <windows.h>

#include "platform/win32/SystemMessage.h"
#include "platform/win32/WideCast.h"

namespace platform {

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    HMODULE module = LoadLibraryW(AsWide(path));
    if (!module && reason) *reason = SystemMessageText(GetLastError());
    return reinterpret_cast<ModuleHandle>(module);
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace platform
