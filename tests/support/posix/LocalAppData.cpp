/*
 * Points XDG_DATA_HOME at a fresh folder inside a scratch folder for as long as the lease lives,
 * so each lease has a data folder to itself.
 */
#include "support/LocalAppData.h"

#include <optional>

#include "support/TestEnvironment.h"

namespace testing_support {

// Members are destroyed in reverse order, so dataHome goes before the folder it points into.
struct LocalAppDataLease::State {
    ScratchFolder folder;
    std::optional<ScopedEnvironment> dataHome;
    std::filesystem::path path;
    std::string failure;
};

LocalAppDataLease::LocalAppDataLease() : state_(std::make_unique<State>()) {
    state_->path = state_->folder.Path() / "data";
    std::filesystem::create_directory(state_->path);
    state_->dataHome.emplace("XDG_DATA_HOME", state_->path.string());
}

LocalAppDataLease::~LocalAppDataLease() = default;

const std::filesystem::path& LocalAppDataLease::Path() const { return state_->path; }

const std::string& LocalAppDataLease::Failure() const { return state_->failure; }

bool LocalAppDataLease::IsShared() const { return false; }

}  // namespace testing_support
