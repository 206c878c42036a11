#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// The local application data folder as the library finds it, lent to one test for the
// lease's life. Off Windows it is a scratch folder of the test's own (XDG_DATA_HOME). Windows
// cannot redirect it per process, so there it is the user's own (under Wine, the prefix's),
// which every test process shares: the lease holds a lock across processes meanwhile.
class LocalAppDataLease {
public:
    LocalAppDataLease();
    ~LocalAppDataLease();
    LocalAppDataLease(const LocalAppDataLease&) = delete;
    LocalAppDataLease& operator=(const LocalAppDataLease&) = delete;

    // Empty when no folder could be lent; Failure() then says why.
    const std::filesystem::path& Path() const;
    const std::string& Failure() const;
    // Whether the folder is the user's own rather than one made for the test.
    bool IsShared() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testing_support
