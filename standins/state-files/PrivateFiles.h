#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The smallest file operations the stand-ins' state needs, for the current user alone: off
// Windows folders 0700 and files 0600, on Windows an access list that names the user alone.
// A name is never followed when it is a link.
namespace standin {

// Creates the folder, and every missing one above it, for the user alone. An existing folder
// of the user's that others may enter is closed to them. False when it is no folder afterwards.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// Creates the file, which must not exist yet, for the user alone, writes the bytes and flushes
// them to the disk. False, with no file left, when it exists already or could not be written
// whole.
bool CreatePrivateFile(const std::filesystem::path& path, std::string_view bytes);

// True when nobody but the current user can read the file (off Windows: a regular file owned by
// the user, no group or other permission bits). On Windows the file's own access list decides,
// which CreatePrivateFile set.
bool IsPrivateFile(const std::filesystem::path& path);

// Appends the text to the file, made for the user alone when missing; false when it cannot be
// opened (also when the name is a link) or written.
bool AppendToPrivateFile(const std::filesystem::path& path, const std::string& text);

// Moves the file over the target in one step and flushes the move to the disk.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to);

enum class PlaceResult { kPlaced, kTargetExists, kFailed };

// Moves the file to the target only when no target exists, in one step: a reader never sees a
// target that is not whole.
PlaceResult MoveIntoPlaceUnlessExists(const std::filesystem::path& from, const std::filesystem::path& to);

// True while a process with that identifier runs (also one of another user).
bool IsProcessRunning(std::uint32_t processId);

}  // namespace standin
