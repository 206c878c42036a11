#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Copies of libraries that one test places, removed again when the test ends.
class LibraryCopies {
public:
    LibraryCopies() = default;
    ~LibraryCopies();
    LibraryCopies(const LibraryCopies&) = delete;
    LibraryCopies& operator=(const LibraryCopies&) = delete;

    // Places a copy of source in the folder as fileName that reads as the given file version,
    // with the detached signature beside the source if there is one. Returns an empty text, or
    // why it failed.
    std::string Place(const std::filesystem::path& source, const std::filesystem::path& folder,
                      const std::string& fileName, std::uint64_t version);

private:
    std::vector<std::filesystem::path> placed_;
};

// The platform's part of a placed copy: on Windows the version is the file's own resource and
// is only checked; elsewhere the name carries it (target -> target.MAJOR.MINOR.BUILD.REVISION).
// Appends every file it makes to made. Returns an empty text, or why it failed.
std::string CopyLibraryWithVersion(const std::filesystem::path& source, const std::filesystem::path& target,
                                   std::uint64_t version, std::vector<std::filesystem::path>& made);

// "a.b.c.d" of a version in 16-bit fields.
std::string VersionText(std::uint64_t version);

}  // namespace testing_support
