/*
 * Turns folder ids into UTF-16 paths by asking the platform layer for shell folders and module
 * files. GetFolderPath maps the ids, taking host and library paths from GetModulePath, and the
 * remaining helpers derive their folders from its answers.
 */
#include "util/KnownFolders.h"

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

// Any address inside this library's image identifies it.
const char kInsideThisLibrary = 0;

}  // namespace

std::u16string GetShellFolderPath(const platform::KnownFolderId& id) { return platform::KnownFolderPath(id); }

std::u16string GetFolderPath(FolderId id, bool create) {
    std::u16string path;
    switch (id) {
        case FolderId::LocalAppData:
            path = GetShellFolderPath(platform::kKnownFolderLocalAppData);
            break;
        case FolderId::RoamingAppData:
            path = GetShellFolderPath(platform::kKnownFolderRoamingAppData);
            break;
        case FolderId::ProgramData:
            path = GetShellFolderPath(platform::kKnownFolderProgramData);
            break;
        case FolderId::CommonProgramFiles:
            path = GetShellFolderPath(platform::kKnownFolderProgramFilesCommon);
            break;
        // Both ids give the path of the executable file itself; HostExecutableFolder and
        // HostFolder below strip the file name.
        case FolderId::HostExecutable:
        case FolderId::HostExecutableFile:
            path = GetModulePath();
            break;
        case FolderId::ThisLibrary:
        case FolderId::ThisLibraryFile:
            path = GetModulePath(&kInsideThisLibrary, true);
            break;
        case FolderId::HostExecutableFolder:
        case FolderId::HostFolder:
            path = GetParentPath(GetModulePath());
            break;
        default:
            return {};
    }
    // The path is returned whether or not the folders could be made, so a caller that depends on
    // them has to test for them.
    if (create && !path.empty() && !platform::PathExists(path)) platform::CreateFolderTree(path);
    return path;
}

std::u16string GetModulePath(const void* address, bool addressInsideModule) {
    std::u16string file;
    // A null address takes the other branch even with addressInsideModule set, and so names the
    // host executable.
    if (address && addressInsideModule) {
        file = platform::ModuleFilePathContaining(address);
    } else {
        file = platform::ModuleFilePath(const_cast<void*>(address));
    }
    return file.empty() ? file : CanonicalizePath(file);
}

// ThisLibrary yields the library's file, so a single parent step reaches its folder.
std::u16string GetThisLibraryFolder() { return GetParentPath(GetFolderPath(FolderId::ThisLibrary)); }

std::u16string GetSdkBinPath(const std::optional<std::u16string>& fileName) {
    std::u16string path = GetFolderPath(FolderId::CommonProgramFiles, false);
    for (const char* folder : {"Quandrel", "TevDesktopSDK", "bin"}) path = JoinPath(path, Utf8ToUtf16(folder));
    return JoinPath(path, fileName.value_or(std::u16string()));
}

}  // namespace tev
