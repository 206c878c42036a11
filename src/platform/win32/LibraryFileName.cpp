/*
 * Forms a library's Windows file name: "foo" becomes "foo.dll".
 */
#include "platform/LibraryFileName.h"

namespace platform {

std::u16string LibraryFileName(const std::u16string& baseName) { return baseName + u".dll"; }

}  // namespace platform
