#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Major, minor, build and revision in 16-bit fields from the top; 0 when the file has no
// version. Windows reads the version resource. POSIX reads the version note that the build
// writes into each library (cmake/TevVersionNote.cmake), and for a file without one the name,
// after resolving links, by the ".so.MAJOR[.MINOR[.BUILD[.REVISION]]]" convention.
std::uint64_t ReadFileVersion(const std::u16string& path);

// Only the version inside the file's own bytes, which its code signature covers: the resource
// on Windows, the version note elsewhere (never the name, which anyone can change).
std::uint64_t ReadEmbeddedFileVersion(const std::u16string& path);

}  // namespace platform
