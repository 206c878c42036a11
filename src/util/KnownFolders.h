#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/KnownFolder.h"

namespace tev {

// Folders that GetFolderPath knows by number.
enum class FolderId : std::uint32_t {
    LocalAppData = 0,
    RoamingAppData = 1,
    ProgramData = 2,
    HostExecutable = 3,
    ThisLibrary = 4,
    ThisLibraryFile = 5,
    HostExecutableFile = 6,
    HostExecutableFolder = 7,
    HostFolder = 8,
    CommonProgramFiles = 9,
};

// The shell's known folder (the XDG base directories off Windows); empty when unknown.
std::u16string GetShellFolderPath(const platform::KnownFolderId& id);

// The folder or file named by the id, created with its missing parents when asked and absent;
// empty for an id outside the table. A failed creation is not reported.
std::u16string GetFolderPath(FolderId id, bool create = false);

// The canonical path of a module's file: the host executable without an address; with
// addressInsideModule the module that holds the address, else the address is a module
// handle. Empty when no module is found.
std::u16string GetModulePath(const void* address = nullptr, bool addressInsideModule = false);

// The folder that holds this library's file; empty when unknown.
std::u16string GetThisLibraryFolder();

// A file in the SDK's shared bin folder below the common program files; the folder itself
// for an absent or empty name.
std::u16string GetSdkBinPath(const std::optional<std::u16string>& fileName = std::nullopt);

}  // namespace tev
