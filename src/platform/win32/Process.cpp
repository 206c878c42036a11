#include "platform/Process.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideCast.h"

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

std::u16string HostExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return FromWide(buffer.data(), length);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
