/*
 * Checks that embedded deployment settings are found by name and that the table behind the lookup
 * has unique names.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/DeploymentSettings.h"

namespace tev {

namespace {

TEST(DeploymentSettings, EmbeddedValuesAreFoundByName) {
    EXPECT_FALSE(GetDeploymentSetting("allowed_signer_name").empty());
    EXPECT_EQ(GetDeploymentSetting("no_such_setting"), "");
    EXPECT_EQ(GetDeploymentSetting(""), "");
}

TEST(DeploymentSettings, NotesAreNotEmbeddedAndNamesAreUnique) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kDeploymentSettingCount; ++i) {
        const std::string name = kDeploymentSettingEntries[i].name;
        EXPECT_NE(name.front(), '_') << name;
        // insert().second is false for a repeated name, so a duplicate fails here and is printed.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

}  // namespace

}  // namespace tev
