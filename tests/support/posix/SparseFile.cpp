/*
 * Makes a file of a given size by extending an empty one, then checks that the disk did not really
 * set the space aside.
 */
#include "support/SparseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

std::string MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
    const int descriptor = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::string("cannot create the file: ") + std::strerror(errno);
    std::string failure;
    // st_blocks counts units of 512 bytes. A 1 MiB file must take less than 524288 bytes, that is
    // fewer than 1024 blocks; sizes 0 and 1 have a limit of 0 and so report failure.
    struct stat facts {};
    if (ftruncate(descriptor, static_cast<off_t>(size)) != 0)
        failure = std::string("cannot extend the file: ") + std::strerror(errno);
    else if (fstat(descriptor, &facts) != 0)
        failure = std::string("cannot read the file's facts: ") + std::strerror(errno);
    else if (static_cast<std::uint64_t>(facts.st_blocks) * 512 >= size / 2)
        failure = "the extended file takes its full size on disk";
    close(descriptor);
    if (!failure.empty()) unlink(path.c_str());
    return failure;
}

}  // namespace testing_support
