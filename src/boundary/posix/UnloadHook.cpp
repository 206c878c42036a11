#include "boundary/LibraryLifecycle.h"

// The unload counterpart of the Windows process-detach hook, run by dlclose and, for a host
// that exits without unloading, after the exit handlers. The library keeps nothing that
// finalisation uses in static objects with destructors, since at exit those are destroyed
// before this runs.
__attribute__((destructor)) static void OnLibraryUnload() { tev::UnloadLibrary(); }
