#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Module.h"
#include "sso/SsoServicesInterface.h"
#include "util/FaultGuard.h"
#include "util/SystemException.h"

namespace tev {

// The exception codes of a delay-loaded import whose library, or function, cannot be found.
inline constexpr std::uint32_t kDelayLoadModuleNotFound = 0xC06D007E;
inline constexpr std::uint32_t kDelayLoadProcedureNotFound = 0xC06D007F;

inline constexpr char16_t kSsoServicesLibraryBaseName[] = u"QnSSOServices";

// The SSO services library, bound on first use as a delay-loaded import is: the first call of
// a member loads the library and asks its entry point for the interface. Until that succeeds,
// every call throws SystemException(kDelayLoadModuleNotFound) for a library that does not load
// and SystemException(kDelayLoadProcedureNotFound) for a missing entry point; a missing member
// throws the latter when it is called. Each carries as its detail which library failed and why;
// nothing is logged here. Calls run under the processor-fault guard, so a fault inside the
// library throws SystemException with the fault's code. Safe for several threads.
class SsoServicesLibrary {
public:
    explicit SsoServicesLibrary(std::u16string path);
    // Unloads the library; nothing bound through it may be used afterwards.
    ~SsoServicesLibrary();
    SsoServicesLibrary(const SsoServicesLibrary&) = delete;
    SsoServicesLibrary& operator=(const SsoServicesLibrary&) = delete;

    // The library beside this one. Like a delay-loaded import it stays loaded until the
    // process ends, so nothing that it handed out can outlive it; only the binding itself goes
    // when this library is unloaded.
    static SsoServicesLibrary& BesideThisLibrary();

    const std::u16string& Path() const { return path_; }
    // Whether the interface has been obtained: nothing of the library was used before.
    bool IsBound() const { return table_.load(std::memory_order_acquire) != nullptr; }

    // Calls the member of the interface; name says which for the log.
    template <auto Member, typename... Arguments>
    decltype(auto) Call(const char* name, Arguments... arguments) {
        const auto function = Resolve(Member, name);
        return CallWithFaultGuard([&] { return function(arguments...); });
    }

    // The same, handing the result to read inside the same guard: for results that point
    // into the library's memory.
    template <auto Member, typename Read, typename... Arguments>
    decltype(auto) CallAndRead(const char* name, Read read, Arguments... arguments) {
        const auto function = Resolve(Member, name);
        return CallWithFaultGuard([&] { return read(function(arguments...)); });
    }

    // The same for destructors: a failure is logged, never thrown.
    template <auto Member, typename... Arguments>
    void CallFromDestructor(const char* name, Arguments... arguments) noexcept {
        try {
            Call<Member>(name, arguments...);
        } catch (const SystemException& failure) {
            LogFailedRelease(name, failure.Code());
        } catch (...) {
            LogFailedRelease(name, kCppExceptionCode);
        }
    }

private:
    struct StaysLoaded {};
    SsoServicesLibrary(std::u16string path, StaysLoaded);

    template <typename Function>
    Function Resolve(Function QnSsoServicesInterface::*member, const char* name) {
        const QnSsoServicesInterface* table = Bind();
        // Where the member lies, measured on a table of our own: the library's may be shorter.
        static const QnSsoServicesInterface probe{};
        const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                                     reinterpret_cast<const char*>(&probe));
        Function function = nullptr;
        if (offset + sizeof(Function) <= table->size) function = table->*member;
        if (!function) ReportMissingMember(name);
        return function;
    }

    const QnSsoServicesInterface* Bind();
    [[noreturn]] void ReportMissingMember(const char* name) const;
    static void LogFailedRelease(const char* name, std::uint32_t code) noexcept;

    const std::u16string path_;
    const bool staysLoaded_ = false;
    std::mutex mutex_;  // held while binding
    platform::ModuleHandle module_ = nullptr;
    std::atomic<const QnSsoServicesInterface*> table_{nullptr};
};

}  // namespace tev
