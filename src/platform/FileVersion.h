#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Major, minor, build and revision in 16-bit fields from the top; 0 when the file has no
// version. Windows reads the version resource; POSIX reads a shared library's name, after
// resolving links, by the ".so.MAJOR[.MINOR[.BUILD[.REVISION]]]" convention.
std::uint64_t ReadFileVersion(const std::u16string& path);

}  // namespace platform
