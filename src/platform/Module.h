#pragma once

#include <string>

namespace platform {

using ModuleHandle = void*;

// Loads a library by its full path. On failure returns null and, when reason is
// given, puts the loader's own explanation there.
ModuleHandle LoadModule(const std::u16string& path, std::string* reason = nullptr);
void* FindModuleSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

}  // namespace platform
