#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Programs of the Linux side that the tests use on both targets: node, with the test provider
// and the scripted user agent. Under Wine a Windows program starts a Unix program by its
// path on the Z: drive (Wine hands an executable that is no PE file to the Unix side), and
// hands it Unix paths.
namespace testing_support {

// Why Unix-side programs cannot be used here; none when they can.
std::optional<std::string> UnixSideUnavailable();

// A path of ours as a program of the Unix side spells it.
std::string UnixSidePath(const std::filesystem::path& path);

// A Unix program's path as this target starts it (under Wine: Z:\usr\bin\node).
std::string LocalPathOfUnixProgram(const std::string& unixPath);

class StartedProgram {
public:
    virtual ~StartedProgram() = default;
};

// Starts the program without waiting for it; null when it could not be started. Destroying the
// result does not end the program.
std::unique_ptr<StartedProgram> StartUnixSideProgram(const std::string& unixProgram,
                                                     const std::vector<std::string>& arguments);

}  // namespace testing_support
