#pragma once

#include <optional>
#include <string>

#include "util/NetworkDrives.h"

namespace tev {

// Path arithmetic on wide paths in the platform's form (backslashes and drive letters on
// Windows, '/' and the root "/" on POSIX). Empty paths are allowed everywhere.

// Joins with one separator; "." and ".." in the part are resolved, except under a base that
// starts with a dot, or past what the platform can join (MAX_PATH on Windows), where the join
// is plain text. Trailing separators are stripped from results longer than two characters.
std::u16string JoinPath(const std::u16string& base, const std::u16string& part);

// A full path as it is, anything else joined to the folder. Empty when that gives no full path
// (the folder is unknown or not full itself, or the name keeps a drive of its own), so that a
// name is never looked up against the current directory.
std::u16string ResolveAgainstFolder(const std::u16string& folder, const std::u16string& path);

// The path without its last element; a root stays, a bare name gives an empty path.
std::u16string GetParentPath(const std::u16string& path);

// Replaces the last element's extension; an absent, empty or "." extension removes it.
std::u16string ReplaceExtension(const std::u16string& path, const std::optional<std::u16string>& extension);

// The first element of the canonical path: C: or \\server on Windows, "/" for an absolute
// POSIX path; a bare name gives itself.
std::u16string GetPathRoot(const std::u16string& path);

// Dot segments resolved, trailing separators stripped, a mapped network drive turned into
// its UNC name. The input is kept where the platform cannot canonicalize it.
std::u16string CanonicalizePath(const std::u16string& path);

// CanonicalizePath of the path, put under the current directory when relative.
std::u16string ToAbsolutePath(const std::u16string& path);

// 0 when both name the same location after ToAbsolutePath; letter case counts only on POSIX.
int ComparePaths(const std::u16string& a, const std::u16string& b);

// Rewrites a path that begins with a mapped UNC name to the drive designator; false, with the
// path unchanged, when no mapped name is a prefix of it. The first name in the map's order
// wins, and the test is on the text alone (\\srv\share also matches \\srv\shared\x).
bool ToMappedDrivePath(std::u16string& path, const NetworkDriveMap& drives);
// The same with the drives mapped at the moment of the call.
bool ToMappedDrivePath(std::u16string& path);

}  // namespace tev
