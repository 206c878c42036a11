#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Sets a variable of this process's environment as the platform's own functions see it.
void SetEnvironment(const std::string& name, const std::string& value);
// The variable's value; none when it is not set.
std::optional<std::string> GetEnvironment(const std::string& name);
void UnsetEnvironment(const std::string& name);

// Sets (or, with none, unsets) a variable for the scope and restores the earlier state.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> original_;
};

// True on the Windows target, for tests whose expectations differ by platform.
bool OnWindows();

// Where the logger looks for its marker files: TMPDIR off Windows, TMP and TEMP on Windows.
void SetTemporaryFolder(const std::filesystem::path& folder);
// True for a Windows program running under Wine, whose system libraries differ from Windows'.
bool RunsUnderWine();

// A fresh empty folder below the system's temporary folder, removed on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    void Touch(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Restores the temporary folder the process started with when it goes out of scope.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path& folder);
    ~TemporaryFolderOverride();

private:
    std::filesystem::path original_;
};

// Makes the folder the process's current directory for the scope and restores the earlier one.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& folder);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::filesystem::path original_;
};

// The folder that holds the running test program, with its artifacts beside it.
std::filesystem::path TestProgramFolder();

}  // namespace testing_support
