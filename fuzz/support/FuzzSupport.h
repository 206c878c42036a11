#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What every fuzz target shares: reporting a broken property, and a scratch folder of the
// process's own for the files and settings a target hands to the code under test.
namespace fuzz {

// Prints the property that does not hold and aborts, so that libFuzzer keeps the input. The
// detail must never carry a token or key: give lengths instead.
[[noreturn]] void Fail(std::string_view property, const std::string& detail = {});

inline void Check(bool holds, std::string_view property, const std::string& detail = {}) {
    if (!holds) Fail(property, detail);
}

// A folder of this process's own below the temporary folder it started with; removed at exit.
const std::filesystem::path& ScratchFolder();

// Points the temporary folder at a scratch folder holding the "tevdev" marker, so that a logger
// created afterwards logs at DEV; the user's data and settings folders move there too, so that
// nothing the code under test looks up reaches the real ones.
void IsolateWithDevLogging();

void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The path as the library's functions take it.
std::u16string WidePath(const std::filesystem::path& path);

}  // namespace fuzz
