/*
 * Finds a setting by linear search; names match exactly and the first of duplicates wins.
 */
#include "core/DeploymentSettings.h"

namespace tev {

std::string GetDeploymentSetting(const std::string& name) {
    for (std::size_t i = 0; i < kDeploymentSettingCount; ++i) {
        if (name == kDeploymentSettingEntries[i].name) return kDeploymentSettingEntries[i].value;
    }
    return {};
}

}  // namespace tev
