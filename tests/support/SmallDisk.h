#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// A file system of its own, a tmpfs of a few bytes (a size no other file system has) mounted
// on a folder for as long as it lives, that a test can fill to the last byte. Mounted through the Unix side's mount, so
// it needs a Unix side that runs as root (under Wine too).
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why it could not be mounted; none when it is.
    const std::optional<std::string>& Unavailable() const { return unavailable_; }

    // Takes every byte left with a file of its own; Free gives them back.
    void Fill();
    void Free();

private:
    std::filesystem::path folder_;
    std::uint64_t bytes_;
    std::string unixFolder_;
    std::optional<std::string> unavailable_;
};

}  // namespace testing_support
