#include "platform/FileSystem.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/TextConversion.h"

namespace platform {

const char16_t kPathSeparator = u'/';

std::u16string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = (folder && *folder) ? folder : "/tmp";
    if (path.size() > 260) return {};
    return ConvertUtf8ToUtf16(path);
}

std::u16string AppendPathElement(const std::u16string& folder, const std::u16string& element) {
    if (folder.empty()) return element;
    std::u16string path = folder;
    if (path.back() != u'/') path += u'/';
    path += element;
    return path;
}

bool PathExists(const std::u16string& path) {
    struct stat info;
    return !path.empty() && stat(ConvertUtf16ToUtf8(path).c_str(), &info) == 0;
}

}  // namespace platform
