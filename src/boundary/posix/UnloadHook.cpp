#include "boundary/LibraryLifecycle.h"

// The unload counterpart of the Windows process-detach hook. It runs before the library's
// static destructors, as DllMain does before the CRT's.
__attribute__((destructor)) static void OnLibraryUnload() {
    try {
        FinalizeLibrary();
    } catch (...) {
    }
}
