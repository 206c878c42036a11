#pragma once

#include <cstddef>
#include <string>

namespace tev {

// Values a deployment supplies at build time (keys, credentials, client identifiers, the
// allowed code-signing name). The build embeds the settings folder it is pointed at.
struct DeploymentSettingEntry {
    const char* name;
    const char* value;
};

extern const DeploymentSettingEntry kDeploymentSettingEntries[];
extern const std::size_t kDeploymentSettingCount;

// The named value, or the empty text when the deployment does not set it.
std::string GetDeploymentSetting(const std::string& name);

}  // namespace tev
