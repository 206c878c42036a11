/*
 * Builds the paths of test libraries: with prefix lib and suffix .so, base Name and subfolder a
 * give doubles/a/libName.so beside the test program.
 */
#include "support/SdkDoubles.h"

#include "support/TestEnvironment.h"

namespace testing_support {

std::string SharedLibraryFileName(const std::string& base) {
    return TEV_SHARED_LIBRARY_PREFIX + base + TEV_SHARED_LIBRARY_SUFFIX;
}

std::filesystem::path SdkDoublePath(const std::string& base, const std::string& subfolder) {
    std::filesystem::path folder = TestProgramFolder() / "doubles";
    if (!subfolder.empty()) folder /= subfolder;
    return folder / SharedLibraryFileName(base);
}

}  // namespace testing_support
