#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/Module.h"
#include "platform/RecursiveMutex.h"
#include "util/FaultGuard.h"

namespace tev {

// One library of plain exported functions, loaded by path and called by name. Each address
// is resolved on first use and kept until the library is unloaded.
//
// Calls run without the caller's lock, so that long calls (a sign-in waits for the user) never
// hold up each other, but each is counted while it runs: unloading, and loading another path,
// which unloads first, wait until every call in flight has left the library. A thread that
// unloads from inside one of this caller's calls cannot wait for itself: the caller lets the
// library go at once (it is unloaded for every later call) and the library is freed when the
// last call still inside it returns.
class LibraryCFunctionCaller {
public:
    LibraryCFunctionCaller();
    // Waits for the calls in flight like Unload; must not run inside one of them.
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
        const CallInFlight call(*this, name);
        if (!call.Address()) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        const auto function = reinterpret_cast<Result (*)(Arguments...)>(call.Address());
        return tev::CallWithFaultGuard([&]() -> Result { return function(arguments...); });
    }

    bool IsLoaded() const;
    std::u16string GetPath() const;

private:
    struct Library;

    // Keeps the library that a call resolved its address in from being freed until the call
    // has returned.
    class CallInFlight {
    public:
        CallInFlight(LibraryCFunctionCaller& caller, const char* name);
        ~CallInFlight();
        CallInFlight(const CallInFlight&) = delete;
        CallInFlight& operator=(const CallInFlight&) = delete;
        void* Address() const { return address_; }

    private:
        friend class LibraryCFunctionCaller;
        LibraryCFunctionCaller& caller_;
        Library* library_ = nullptr;
        void* address_ = nullptr;
        const CallInFlight* outer_ = nullptr;  // the thread's enclosing call, of any caller
    };

    // Makes the caller unloaded and returns what it held, or null.
    Library* Detach();
    // Frees a detached library once its calls have left; from inside one of them, leaves that
    // to the last call to return.
    void Release(Library* library);
    void Free(Library* library);
    bool ThisThreadIsInside(const Library* library) const;

    static thread_local const CallInFlight* innermostCall_;

    // Serialises Load and Unload, waiting for calls included. Calls never take it, so a call
    // that calls back into this caller cannot hold up an unload that waits for it.
    platform::RecursiveMutex loadMutex_;
    // Guards the library, its path and the name map; held only briefly.
    mutable platform::RecursiveMutex mutex_;
    Library* library_ = nullptr;
    std::u16string path_;
    std::map<std::string, void*> functions_;
    // Guards each library's count of calls in flight and whether it waits to be freed.
    std::mutex callsMutex_;
    std::condition_variable callsLeft_;
    std::size_t librariesHeld_ = 0;  // loaded or detached, not yet freed
};

}  // namespace tev
