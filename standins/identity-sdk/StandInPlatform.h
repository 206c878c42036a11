#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateFiles.h"

// What the stand-in needs of the platform beyond the project's platform layer: HMAC-SHA256,
// and (PrivateFiles.h) files that only the user may read.
namespace standin {

// HMAC-SHA256 of the data with the key; empty on failure.
std::vector<std::uint8_t> HmacSha256(const std::vector<std::uint8_t>& key, const std::string& data);

}  // namespace standin
