#include "platform/Module.h"

#include <windows.h>

#include "platform/LastError.h"
#include "platform/TextConversion.h"
#include "platform/win32/WideCast.h"

namespace platform {

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    HMODULE module = LoadLibraryW(AsWide(path));
    if (!module && reason) {
        const DWORD code = GetLastError();
        std::u16string message = SystemMessage(code, true);
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
        *reason = ConvertUtf16ToUtf8(message);
        SetLastError(code);
    }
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
