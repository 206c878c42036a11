#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "platform/Module.h"
#include "platform/RecursiveMutex.h"
#include "util/FaultGuard.h"

// One library of plain exported functions, loaded by path and called by name. Each address
// is resolved on first use and kept until the library is unloaded.
class LibraryCFunctionCaller {
public:
    LibraryCFunctionCaller();
    ~LibraryCFunctionCaller();
    LibraryCFunctionCaller(const LibraryCFunctionCaller&) = delete;
    LibraryCFunctionCaller& operator=(const LibraryCFunctionCaller&) = delete;

    // Anything but a full path is taken under this library's folder; nothing is loaded when that
    // folder is unknown. Returns 1 when a load was tried and failed, 0 otherwise; asking again
    // for the same path changes nothing.
    std::int32_t Load(const char* path);
    void Unload();

    // Calls the named function as Result(Arguments...); when it cannot be reached, logs
    // "not found" and returns Result's zero value. A processor fault inside the function
    // leaves here as a tev::SystemException, so that callers' clean-up runs as for any
    // exception.
    template <typename Result, typename... Arguments>
    Result Call(const char* name, Arguments... arguments) {
        void* address = Resolve(name);
        if (!address) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        const auto function = reinterpret_cast<Result (*)(Arguments...)>(address);
        return tev::CallWithFaultGuard([&]() -> Result { return function(arguments...); });
    }

    bool IsLoaded() const;
    std::u16string GetPath() const;

private:
    void* Resolve(const char* name);
    void UnloadLocked();

    // Load, Unload and the lookups run on several host threads at once.
    mutable platform::RecursiveMutex mutex_;
    std::u16string path_;
    platform::ModuleHandle module_ = nullptr;
    std::map<std::string, void*> functions_;
};
