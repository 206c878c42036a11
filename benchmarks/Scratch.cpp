/*
 * Makes one uniquely named folder on first use, with a subfolder for each logging mode, and
 * switches mode by pointing TMPDIR at one of them.
 */
#include "Scratch.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tev::bench {

const std::string& ScratchFolder() {
    // Runs once, before either setenv below, so changing TMPDIR later cannot move the folder.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tev-benchmarks-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        std::filesystem::create_directories(pattern + "/quiet");
        std::filesystem::create_directories(pattern + "/dev");
        std::ofstream(pattern + "/dev/tevdev").put('\n');
        return pattern;
    }();
    return folder;
}

void RemoveScratchFolder() {
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

void UseQuietTemporaryFolder() { setenv("TMPDIR", (ScratchFolder() + "/quiet").c_str(), 1); }

void UseDevLogTemporaryFolder() { setenv("TMPDIR", (ScratchFolder() + "/dev").c_str(), 1); }

}  // namespace tev::bench
