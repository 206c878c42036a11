#include "support/ProcessResources.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace testing_support {

namespace {

// VmRSS of /proc/self/status, given in kB.
std::uint64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// The entries of /proc/self/fd, less the one the listing itself opens.
std::uint64_t OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return 0;
    std::uint64_t count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(folder);
    return count > 0 ? count - 1 : 0;
}

}  // namespace

ProcessResources MeasureProcessResources() { return {ResidentBytes(), OpenDescriptors()}; }

}  // namespace testing_support
