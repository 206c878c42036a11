/*
 * Maps known folder ids to XDG folders. Per-user ids take their variable, or else a fixed path
 * below the home folder; system-wide ids take the first absolute entry of a colon-separated list,
 * or else a fixed default. An unknown id, or a user folder with no home to build on, leaves the
 * path empty. The folders are not created or checked for existence.
 */
#include "platform/KnownFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/NativePath.h"

namespace platform {

namespace {

bool SameId(const KnownFolderId& a, const KnownFolderId& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The XDG base directory rules accept absolute paths only; anything else counts as unset.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? value : "";
}

// Empty and relative entries are skipped: "share::/opt/share:/usr/share" gives "/opt/share".
std::string FirstAbsoluteEntry(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return {};
    const std::string list = value;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        if (end > begin && list[begin] == '/') return list.substr(begin, end - begin);
        begin = end + 1;
    }
    return {};
}

// HOME wins over the user database, which is asked for the real user id.
std::string HomeFolder() {
    std::string home = AbsoluteVariable("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        // pw_dir points into buffer, so it is copied into the returned string before the buffer
        // goes.
        return found->pw_dir;
    }
    return {};
}

std::string UserFolder(const char* variable, const char* belowHome) {
    std::string folder = AbsoluteVariable(variable);
    if (!folder.empty()) return folder;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + belowHome;
}

std::string SystemFolder(const char* variable, const char* fallback) {
    const std::string folder = FirstAbsoluteEntry(variable);
    return folder.empty() ? fallback : folder;
}

// Stops at one character, so "/" stays the root instead of becoming empty.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::u16string KnownFolderPath(const KnownFolderId& id) {
    std::string folder;
    if (SameId(id, kKnownFolderLocalAppData)) {
        folder = UserFolder("XDG_DATA_HOME", "/.local/share");
    } else if (SameId(id, kKnownFolderRoamingAppData)) {
        folder = UserFolder("XDG_CONFIG_HOME", "/.config");
    } else if (SameId(id, kKnownFolderProgramData)) {
        folder = SystemFolder("XDG_CONFIG_DIRS", "/etc/xdg");
    } else if (SameId(id, kKnownFolderProgramFilesCommon)) {
        folder = SystemFolder("XDG_DATA_DIRS", "/usr/local/share");
    }
    return FromNativePath(WithoutTrailingSeparators(folder));
}

}  // namespace platform
