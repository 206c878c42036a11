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

    // Places a copy of source in the folder as fileName, with the detached signature beside
    // the source if there is one, and checks that it reads as the given file version. The
    // version lives inside a library we build (the version resource on Windows, the version
    // note elsewhere), so it is chosen by building the library, never by the copy. Returns an
    // empty text, or why it failed.
    std::string Place(const std::filesystem::path& source, const std::filesystem::path& folder,
                      const std::string& fileName, std::uint64_t version);

    // Places the copy as fileName.MAJOR.MINOR.BUILD.REVISION with fileName linking to it, as
    // a library installed under a versioned name, whatever version it carries inside. Off
    // Windows that name is the version of a library without a version note. Returns an empty
    // text, or why it failed.
    std::string PlaceUnderVersionedName(const std::filesystem::path& source, const std::filesystem::path& folder,
                                        const std::string& fileName, std::uint64_t nameVersion);

private:
    std::string CopyWithSignature(const std::filesystem::path& source, const std::filesystem::path& folder,
                                  const std::filesystem::path& file, const std::string& fileName);

    std::vector<std::filesystem::path> placed_;
};

// "a.b.c.d" of a version in 16-bit fields.
std::string VersionText(std::uint64_t version);

}  // namespace testing_support
