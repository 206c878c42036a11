#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace standin {

// Every file the stand-in reads is small; a bigger one is refused unread.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

enum class FileRead { kRead, kMissing, kUnreadable };

// The whole file, when it exists and is no larger than kLargestFile.
FileRead ReadSmallFile(const std::filesystem::path& path, std::string& content);

// Parses the file as one JSON object; kUnreadable also for text that is no object.
FileRead ReadJsonObject(const std::filesystem::path& path, rapidjson::Document& document);

// Replaces the file in one step, for the user alone (ReplaceFileAtomically): a reader in another
// process sees the old or the new content, never a mix. False, the old file kept, on failure.
bool ReplaceFile(const std::filesystem::path& path, const std::string& content);

// The document as compact JSON text.
std::string JsonText(const rapidjson::Value& value);

}  // namespace standin
