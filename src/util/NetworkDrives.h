#pragma once

#include <map>
#include <string>

namespace tev {

// The UNC names behind mapped network drives (none off Windows). Paths rewrites paths with
// them: CanonicalizePath to the UNC name, ToMappedDrivePath back to the drive.

// UNC name -> drive designator ("Z:"), ordered by plain code-unit comparison.
using NetworkDriveMap = std::map<std::u16string, std::u16string>;

// Rewrites a path on a mapped network drive ("Z:\x") to its UNC name; false, with the path
// unchanged, for anything else (always off Windows).
bool ToUniversalPath(std::u16string& path);

// Fills the map from the drives D: to Z: that are mapped network drives; returns its size.
std::size_t MapNetworkDrives(NetworkDriveMap& drives);

}  // namespace tev
