#pragma once

#include <cstdint>
#include <string>

namespace platform {

extern const char16_t kPathSeparator;

// The user's temporary folder (at most 260 characters, as the platform reports it).
std::u16string TemporaryFolder();

// Appends one element to a folder path with exactly one separator between them.
std::u16string AppendPathElement(const std::u16string& folder, const std::u16string& element);

// True when a file or a folder exists at the path.
bool PathExists(const std::u16string& path);

// True when the path names a folder (or a link to one).
bool IsFolder(const std::u16string& path);

// True when the path names a regular file (or a link to one): no folder, named pipe or device.
bool IsRegularFile(const std::u16string& path);

// Creates the folder with every missing folder above it; true when it exists afterwards.
bool CreateFolderTree(const std::u16string& path);

// True when the folder is the root of a volume, whatever form the path takes ("." included):
// a drive's root on Windows, "/" on POSIX.
bool IsVolumeRoot(const std::u16string& path);

// The total size in bytes of the volume that holds the path; false when unknown.
bool GetVolumeCapacity(const std::u16string& path, std::uint64_t& bytes);

}  // namespace platform
