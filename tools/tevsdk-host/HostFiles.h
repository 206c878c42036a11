#pragma once

#include <optional>
#include <string>

// Files tevsdk-host reads for the user, and its own output.

// The file's bytes, or none with the system's reason (a folder, a missing or unreadable file).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason);

// Writes the text to standard output and flushes it; false, with the reason, when it could not
// be written (a full disk, a closed pipe).
bool WriteToStandardOutput(const std::string& text, std::string& reason);
