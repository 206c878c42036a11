#include "support/LoginCacheFolder.h"

#include <fstream>

#include "support/TestEnvironment.h"

namespace testing_support {

namespace {

// Marks a cache folder as one the tests made, so that a later test may clear it.
constexpr char kMarkerName[] = "made-by-tevsdk-tests";

}  // namespace

LoginCacheFolder::LoginCacheFolder() {
    if (!localData_.Failure().empty()) {
        failure_ = localData_.Failure();
        return;
    }
    if (localData_.IsShared() && !RunsUnderWine()) {
        failure_ = "the login cache folder would be the user's own";
        return;
    }
    path_ = localData_.Path() / "Quandrel" / "Web Services";
    std::error_code error;
    if (std::filesystem::exists(path_, error) && !std::filesystem::exists(path_ / kMarkerName, error)) {
        failure_ = "the login cache folder " + path_.string() + " holds a cache the tests did not make";
        path_.clear();
        return;
    }
    // Left behind by a test that ended early.
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directories(path_, error);
    std::ofstream(path_ / kMarkerName).put('\n');
    if (!std::filesystem::exists(path_ / kMarkerName, error)) failure_ = "cannot write into " + path_.string();
}

LoginCacheFolder::~LoginCacheFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    // Quandrel, when the tests made it.
    std::filesystem::remove(path_.parent_path(), ignored);
}

void LoginCacheFolder::Write(const std::filesystem::path& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace testing_support
