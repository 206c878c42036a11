/*
 * Reads and changes the variables of this process, which programs started later inherit. Setting
 * replaces an existing value, and a variable that is unset is told apart from one that is empty.
 */
#include <cstdlib>

#include "support/TestEnvironment.h"

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

std::optional<std::string> GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

void SetTemporaryFolder(const std::filesystem::path& folder) { SetEnvironment("TMPDIR", folder.string()); }

bool RunsUnderWine() { return false; }

}  // namespace testing_support
