#pragma once

#include <filesystem>
#include <string>

#include "support/LocalAppData.h"

namespace testing_support {

// The SSO services' login cache folder that the library reads (Quandrel/Web Services in the
// local application data folder), empty for one test and removed after it. Where that folder
// is the user's own, a cache the tests did not make is never touched: the folder is then not
// usable and Failure() says why, so that the test skips.
class LoginCacheFolder {
public:
    LoginCacheFolder();
    ~LoginCacheFolder();
    LoginCacheFolder(const LoginCacheFolder&) = delete;
    LoginCacheFolder& operator=(const LoginCacheFolder&) = delete;

    bool Usable() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    const std::filesystem::path& Path() const { return path_; }

    // Writes a file below the folder, making the folders on its way.
    void Write(const std::filesystem::path& relative, const std::string& content) const;

private:
    LocalAppDataLease localData_;
    std::filesystem::path path_;
    std::string failure_;
};

}  // namespace testing_support
