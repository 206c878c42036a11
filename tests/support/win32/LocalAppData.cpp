#include "support/LocalAppData.h"

#include <windows.h>

#include "platform/KnownFolder.h"

namespace testing_support {

namespace {

// Long enough for the other tests that use the folder to finish one by one.
constexpr DWORD kLockWaitMilliseconds = 120000;
constexpr wchar_t kLockName[] = L"Local\\TevSDKIdentityWrapper.Tests.LocalAppData";

}  // namespace

struct LocalAppDataLease::State {
    HANDLE lock = nullptr;
    std::filesystem::path path;
    std::string failure;
};

LocalAppDataLease::LocalAppDataLease() : state_(std::make_unique<State>()) {
    state_->lock = CreateMutexW(nullptr, FALSE, kLockName);
    if (!state_->lock) {
        state_->failure = "the lock of the local application data folder cannot be made";
        return;
    }
    // A holder that ended without letting go leaves the lock abandoned, which also hands it over.
    const DWORD waited = WaitForSingleObject(state_->lock, kLockWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(state_->lock);
        state_->lock = nullptr;
        state_->failure = "another test held the local application data folder too long";
        return;
    }
    state_->path = std::filesystem::path(platform::KnownFolderPath(platform::kKnownFolderLocalAppData));
    if (state_->path.empty()) state_->failure = "the local application data folder is unknown";
}

LocalAppDataLease::~LocalAppDataLease() {
    if (state_->lock) {
        ReleaseMutex(state_->lock);
        CloseHandle(state_->lock);
    }
}

const std::filesystem::path& LocalAppDataLease::Path() const { return state_->path; }

const std::string& LocalAppDataLease::Failure() const { return state_->failure; }

bool LocalAppDataLease::IsShared() const { return true; }

}  // namespace testing_support
