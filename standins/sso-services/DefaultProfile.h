#pragma once

#include <optional>
#include <string>

#include "StandinSettings.h"

namespace Quandrel::WebServices::Standin {

inline constexpr char16_t kDefaultProfileFileName[] = u"Profile.xml";

// The profile that the interactive sign-in signs in when the settings name none: Profile.xml in
// the state folder, made with a default user when missing, so that the stand-in serves out of
// the box. None when it cannot be made or read, or names no user; why then says so.
std::optional<LocalProfile> ReadDefaultProfile(const std::u16string& stateFolder, std::string& why);

}  // namespace Quandrel::WebServices::Standin
