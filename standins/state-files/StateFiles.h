#pragma once

#include <filesystem>
#include <string>

// Writes of the stand-ins' state files that a full disk, a kill or a reader in another process
// can interrupt at any moment without leaving half a file behind.
namespace standin {

// A name beside the target for a file on its way to it ("new") or a target moved aside
// ("old"): "<target>.<kind>-<process id>-<counter>", so that the files of processes that no
// longer run can be told apart. A file left under that name by an earlier process with the
// same identifier is removed.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target, const char* kind);

// Removes the temporary files in the target's folder (of any file there) that processes which
// no longer run left.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// Replaces the file in one step, for the user alone: the content goes into a new file beside
// it, flushed to the disk, which is then moved over it. A reader in another process sees the
// old or the new content, never a part; a kill leaves at most a temporary file, which the next
// replacement removes. False, with the old file unchanged, when it could not be written.
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& content);

}  // namespace standin
