#pragma once

#include <cstdint>
#include <filesystem>

namespace standin {

// The file beside the stand-in library that may change its defaults (see README.md).
constexpr char kSettingsFileName[] = "QndlIdentitySDK.settings.json";

struct Settings {
    // Where the sign-in state, the signing key and (by default) the profile are kept.
    std::filesystem::path stateFolder;
    std::filesystem::path profileFile;
    // How long after idsdk_login the sign-in completes, and after idsdk_logout the sign-out.
    std::int64_t signInDelayMs = 300;
    std::int64_t signOutDelayMs = 0;
    // How long after a completed sign-in idsdk_get_token answers "not ready".
    std::int64_t tokenDelayMs = 500;
    std::int64_t tokenLifetimeSeconds = 3600;
};

// The defaults, changed by the settings file in libraryFolder when there is one; relative
// folders and files in it are taken from libraryFolder. False when the file is unreadable or
// holds an unknown member or a value of the wrong type or range, or when no state folder
// can be had.
bool LoadSettings(const std::filesystem::path& libraryFolder, Settings& settings);

}  // namespace standin
