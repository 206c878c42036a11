/*
 * Builds a shared library's file name: "foo" becomes "libfoo.so".
 */
#include "platform/LibraryFileName.h"

namespace platform {

std::u16string LibraryFileName(const std::u16string& baseName) { return u"lib" + baseName + u".so"; }

}  // namespace platform
