#pragma once

#include <map>
#include <string>

// UNC name -> drive designator ("Z:"), ordered by plain code-unit comparison.
using NetworkDriveMap = std::map<std::u16string, std::u16string>;

// Rewrites a path on a mapped network drive ("Z:\x") to its UNC name; false, with the path
// unchanged, for anything else (always off Windows).
bool ToUniversalPath(std::u16string& path);

// Fills the map from the drives D: to Z: that are mapped network drives; returns its size.
std::size_t MapNetworkDrives(NetworkDriveMap& drives);

// Rewrites a path that begins with a mapped UNC name to the drive designator; false, with the
// path unchanged, when no mapped name is a prefix of it. The first name in the map's order
// wins, and the test is on the text alone (\\srv\share also matches \\srv\shared\x).
bool ToMappedDrivePath(std::u16string& path, const NetworkDriveMap& drives);
// The same with the drives mapped at the moment of the call.
bool ToMappedDrivePath(std::u16string& path);
