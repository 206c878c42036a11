/*
 * Recognises a console by whether its mode can be read, and counts interrupts atomically so that
 * only the first runs the callback.
 */
#include "Console.h"

#include <io.h>
#include <windows.h>

#include <atomic>

namespace {

void (*gOnFirst)() = nullptr;
std::atomic<int> gInterrupts{0};

// Windows calls it on a thread of its own for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (gInterrupts.fetch_add(1) > 0) TerminateProcess(GetCurrentProcess(), kExitInterrupted);
    gOnFirst();
    // Marks the event as handled, so the default handler does not end the process.
    return TRUE;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

void HandleInterrupts(void (*onFirst)()) {
    // Set before registration, as an event may call it at once.
    gOnFirst = onFirst;
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}
