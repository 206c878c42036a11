#include "platform/FileVersion.h"

#include <fcntl.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/TextConversion.h"
#include "platform/posix/FileStat.h"

namespace platform {

namespace {

// "NAME.so.MAJOR[.MINOR[.BUILD[.REVISION]]]": the fields as 16-bit numbers, missing ones 0.
std::uint64_t VersionFromLibraryName(const std::string& name) {
    const std::string marker = ".so.";
    const std::size_t at = name.rfind(marker);
    if (at == std::string::npos || at == 0) return 0;
    const std::string fields = name.substr(at + marker.size());
    std::uint64_t version = 0;
    int count = 0;
    std::size_t begin = 0;
    while (begin <= fields.size()) {
        std::size_t end = fields.find('.', begin);
        if (end == std::string::npos) end = fields.size();
        const std::string field = fields.substr(begin, end - begin);
        if (field.empty() || field.size() > 5 || field.find_first_not_of("0123456789") != std::string::npos) return 0;
        const unsigned long value = std::stoul(field);
        if (value > 0xFFFF || ++count > 4) return 0;
        version |= static_cast<std::uint64_t>(value) << (16 * (4 - count));
        begin = end + 1;
    }
    return version;
}

}  // namespace

std::uint64_t ReadFileVersion(const std::u16string& path) {
    if (path.empty()) return 0;
    char* resolved = realpath(ConvertUtf16ToUtf8(path).c_str(), nullptr);
    if (!resolved) return 0;
    const std::string real = resolved;
    std::free(resolved);
    FileStat stat;
    if (!StatAt(AT_FDCWD, real.c_str(), 0, stat) || !stat.isRegular) return 0;
    return VersionFromLibraryName(real.substr(real.rfind('/') + 1));
}

}  // namespace platform
