#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quandrel::WebServices::Standin {

inline constexpr char16_t kSettingsFileName[] = u"SSOClient.config";

// Who the interactive sign-in signs in, since there is no screen to ask.
struct LocalProfile {
    std::string userId;
    std::string displayName;
    std::string email;
};

// What the settings file says, or the defaults where it is silent.
struct StandinSettings {
    // The file read; empty when none was found.
    std::u16string file;
    // False when the file exists but is not a settings document: nothing then initialises.
    bool valid = true;
    // <local application data>/Quandrel/Web Services unless the file names another folder.
    std::u16string stateFolder;
    bool offline = false;
    // None: the default profile of the state folder (DefaultProfile.h).
    std::optional<LocalProfile> profile;
    std::int64_t tokenLifetimeSeconds = 3600;
};

struct XmlElement;

// The profile a <Profile UserId="..." DisplayName="..." Email="..."/> element names; none
// without a UserId.
std::optional<LocalProfile> ProfileOf(const XmlElement& profile);

// Reads SSOClient.config from the first of the folders that holds one, else from the folder of
// this library; defaults when neither does.
StandinSettings LoadSettings(const std::vector<std::u16string>& searchFolders);

// The default state folder.
std::u16string DefaultStateFolder();

}  // namespace Quandrel::WebServices::Standin
