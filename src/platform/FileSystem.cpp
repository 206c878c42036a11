// The portable part of the file system service: path text the services themselves need.
#include "platform/FileSystem.h"

#include "platform/PathText.h"

namespace platform {

std::u16string AppendPathElement(const std::u16string& folder, const std::u16string& element) {
    if (folder.empty()) return element;
    std::u16string path = folder;
    if (!IsPathSeparator(path.back())) path += kPathSeparator;
    path += element;
    return path;
}

}  // namespace platform
