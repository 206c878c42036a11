#pragma once

#include <string>

namespace platform {

// The file name this target gives a shared library of that base name: Name.dll on Windows,
// libName.so elsewhere. Every outside library this one loads by name is named through it.
std::u16string LibraryFileName(const std::u16string& baseName);

}  // namespace platform
