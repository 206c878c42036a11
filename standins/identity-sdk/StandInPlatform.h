#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the stand-in needs of the platform beyond the project's platform layer: HMAC-SHA256
// and files that only the user may read.
namespace standin {

// HMAC-SHA256 of the data with the key; empty on failure.
std::vector<std::uint8_t> HmacSha256(const std::vector<std::uint8_t>& key, const std::string& data);

// Creates the file, which must not exist yet, readable and writable by the current user only,
// and writes the bytes. False when it exists already or could not be written whole.
bool CreatePrivateFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// True when nobody but the current user can read the file (off Windows: owned by the user,
// no group or other permission bits). On Windows the file's own access list decides, which
// CreatePrivateFile set.
bool IsPrivateFile(const std::filesystem::path& path);

}  // namespace standin
