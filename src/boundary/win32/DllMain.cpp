/*
 * Runs the library's clean-up on process detach, which Windows sends both when the DLL is freed
 * and at process exit.
 */
#include <windows.h>

#include "boundary/LibraryLifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(instance);
            break;
        case DLL_PROCESS_DETACH:
            tev::UnloadLibrary();
            break;
        default:
            break;
    }
    return TRUE;
}
