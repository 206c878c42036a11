#pragma once

#include <string>

#include "platform/HeldFile.h"

namespace platform {

using ModuleHandle = void*;

// Loads a library by its full path; on Windows the library's imports are looked for beside it
// and in the system's folders only. Only a regular file is loaded: it is held (HeldFile) and
// checked before the loader sees it, since the loader's own open of a named pipe would wait
// for a writer. On failure returns null with the thread's last error 126 (also for a file
// that is not regular) and, when reason is given, puts the loader's own explanation there.
ModuleHandle LoadModule(const std::u16string& path, std::string* reason = nullptr);
// Loads the held file itself, as LoadModule does. Off Windows the loader then knows the module
// by the open file's name (/proc/self/fd/N), so the module takes the file over and keeps it
// open for as long as it stays loaded (a name reused by another file would otherwise find this
// module), and its file path is reported as the path that was held.
ModuleHandle LoadHeldModule(HeldFile& file, std::string* reason = nullptr);
void* FindModuleSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

// The file of a loaded module; the host executable's for null. Empty when unknown.
std::u16string ModuleFilePath(ModuleHandle module);

// The file of the module whose image holds the address; empty when none does. The lookup
// takes no reference on the module, so it never keeps a library loaded.
std::u16string ModuleFilePathContaining(const void* address);

}  // namespace platform
