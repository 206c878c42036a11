/*
 * Reports a broken property by ending the process, and gives the process one folder to work in.
 * The first call to ScratchFolder makes that folder and later calls return the same one.
 * IsolateWithDevLogging points environment variables into it, so it has to run before the code
 * under test reads them.
 */
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fuzz {

void Fail(std::string_view property, const std::string& detail) {
    std::fprintf(stderr, "\nfuzz check failed: %.*s%s%s\n", static_cast<int>(property.size()), property.data(),
                 detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

std::filesystem::path MakeScratchFolder() {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/tev-fuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) Fail("a scratch folder can be made", pattern);
    return pattern;
}

}  // namespace

const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = MakeScratchFolder();
        std::atexit(RemoveScratchFolder);
        return made;
    }();
    return folder;
}

void IsolateWithDevLogging() {
    // Has to come before TMPDIR is set below, because the first ScratchFolder call reads that
    // variable.
    const std::filesystem::path temporary = ScratchFolder() / "tmp";
    std::filesystem::create_directories(temporary);
    WriteFile(temporary / "tevdev", "");
    setenv("TMPDIR", temporary.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const std::filesystem::path folder = ScratchFolder() / name;
        std::filesystem::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the state tested
    // next.
    file.close();
    if (!file) Fail("a scratch file can be written", path.string());
}

std::u16string WidePath(const std::filesystem::path& path) { return path.u16string(); }

}  // namespace fuzz
