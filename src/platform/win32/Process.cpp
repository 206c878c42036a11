#include "platform/Process.h"

#include <windows.h>

#include "platform/Module.h"

namespace platform {

bool IsDebuggerAttached() { return IsDebuggerPresent() != FALSE; }

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

bool ProcessIsExiting() {
    // ntdll's own answer; it exports the function without a header for it.
    using ShutdownInProgress = BOOLEAN(WINAPI*)();
    static const ShutdownInProgress inProgress = reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return inProgress && inProgress() != FALSE;
}

// The executable is the module that a null handle names.
std::u16string HostExecutablePath() { return ModuleFilePath(nullptr); }

}  // namespace platform
