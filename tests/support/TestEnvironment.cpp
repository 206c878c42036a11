/*
 * Gives tests scratch folders and scoped changes to the environment, temporary folder and current
 * directory. The guards make their change in the constructor and undo it in the destructor. What
 * they change belongs to the whole process, so overlapping guards of one kind must end in reverse
 * order.
 */
#include "support/TestEnvironment.h"

#include <atomic>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace testing_support {

namespace {

// Read once, at the first call, so scratch folders keep their place while a
// TemporaryFolderOverride is alive.
std::filesystem::path StartupTemporaryFolder() {
    static const std::filesystem::path folder = std::filesystem::temp_directory_path();
    return folder;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    const auto base = StartupTemporaryFolder();
    for (;;) {
        path_ =
            base / ("tevsdk-test-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++));
        // False means the folder already exists, so the next counter value is tried; other errors
        // throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Touch(const std::string& name) const { std::ofstream(path_ / name).put('\n'); }

TemporaryFolderOverride::TemporaryFolderOverride(const std::filesystem::path& folder)
    : original_(StartupTemporaryFolder()) {
    SetTemporaryFolder(folder);
}

TemporaryFolderOverride::~TemporaryFolderOverride() { SetTemporaryFolder(original_); }

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& folder)
    : original_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(original_, ignored);
}

// original_ is looked up through name_, as name has been moved from by then, so name_ must stay
// declared first.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), original_(GetEnvironment(name_)) {
    if (value) {
        SetEnvironment(name_, *value);
    } else {
        UnsetEnvironment(name_);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (original_) {
        SetEnvironment(name_, *original_);
    } else {
        UnsetEnvironment(name_);
    }
}

bool OnWindows() { return platform::kPathSeparator == u'\\'; }

std::filesystem::path TestProgramFolder() {
    return std::filesystem::path(platform::HostExecutablePath()).parent_path();
}

}  // namespace testing_support
