#include "platform/Module.h"

#include <windows.h>

#include <vector>

#include "platform/LastError.h"
#include "platform/TextConversion.h"
#include "platform/win32/WideCast.h"

namespace platform {

namespace {

ModuleHandle OpenModule(const std::u16string& path, std::string* reason) {
    // The library's own imports come from its folder and the system's, never from the current
    // folder or PATH, where anyone may have put a library of the same name.
    HMODULE module =
        LoadLibraryExW(AsWide(path), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module && reason) {
        const DWORD code = GetLastError();
        std::u16string message = SystemMessage(code, true);
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
        *reason = ConvertUtf16ToUtf8(message);
        SetLastError(code);
    }
    return reinterpret_cast<ModuleHandle>(module);
}

// A file that could not be held fails as a missing module does.
ModuleHandle NotHeld(const HeldFile& file, std::string* reason) {
    if (reason) *reason = ConvertUtf16ToUtf8(file.Path()) + ": " + file.Failure();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

}  // namespace

// Held through the load, so that only a file on disk is loaded, and no other file meanwhile.
ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    HeldFile file(path);
    return file.IsHeld() ? OpenModule(path, reason) : NotHeld(file, reason);
}

// The held file can be neither replaced nor changed, so its path names it throughout the load.
ModuleHandle LoadHeldModule(HeldFile& file, std::string* reason) {
    return file.IsHeld() ? OpenModule(file.HeldPath(), reason) : NotHeld(file, reason);
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

std::u16string ModuleFilePath(ModuleHandle module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return FromWide(buffer.data(), length);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string ModuleFilePathContaining(const void* address) {
    HMODULE module = nullptr;
    // The name is read at once, so no reference is needed to keep the module mapped meanwhile
    // (the caller holds the address); taking one would pin this library until process exit.
    if (!address ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return ModuleFilePath(module);
}

}  // namespace platform
