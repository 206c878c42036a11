/*
 * Measures the working set and the number of open handles of the current process. A figure whose
 * query fails keeps the value ProcessResources starts with.
 */
#include "support/ProcessResources.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace testing_support {

ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        resources.residentBytes = memory.WorkingSetSize;
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) resources.handles = handles;
    return resources;
}

}  // namespace testing_support
