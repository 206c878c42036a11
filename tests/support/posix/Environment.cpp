#include <cstdlib>

#include "support/TestEnvironment.h"

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void SetTemporaryFolder(const std::filesystem::path& folder) { SetEnvironment("TMPDIR", folder.string()); }

bool RunsUnderWine() { return false; }

}  // namespace testing_support
