#pragma once

#include <string>

namespace platform {

// Text operations on paths with the platform's meaning: Windows paths with drive letters,
// UNC names and both slashes; POSIX paths with '/' alone and the root "/".

bool IsPathSeparator(char16_t unit);

// True where a path made of leading separators alone is the root (POSIX "/"); on Windows a
// leading backslash only starts a drive-relative or UNC path.
extern const bool kLeadingSeparatorIsRoot;

// Appends part to base with exactly one separator between them and resolves "." and ".."
// segments; false when the platform cannot (the base stays as it was).
bool AppendResolvingDots(std::u16string& base, const std::u16string& part);

// Removes the last element and the separator before it; a root stays, a bare name empties.
void RemoveLastElement(std::u16string& path);

// Removes the extension of the last element.
void RemoveExtension(std::u16string& path);

// Resolves "." and ".." segments; false when the platform cannot.
bool CanonicalizePathText(const std::u16string& path, std::u16string& canonical);

bool IsRelativePath(const std::u16string& path);

// True for a path that names the same place whatever the current directory and drive: a
// drive with its root or a UNC name on Windows ("C:x" and "\x" are not), a leading "/" on POSIX.
bool IsFullPath(const std::u16string& path);

// The form in which the file functions are handed a path. Windows limits plain paths to
// MAX_PATH, so a longer one goes in its extended-length form: "\\?\" before the full path
// (dots resolved, "/" turned into "\"), "\\?\UNC\" for a UNC name. POSIX has no such limit.
std::u16string ExtendedLengthPath(const std::u16string& path);

// The last element of a path.
std::u16string FileNamePart(const std::u16string& path);

// Negative, zero or positive like strcmp; case-insensitive on Windows, exact on POSIX.
int ComparePathText(const std::u16string& a, const std::u16string& b);

// The process's current directory; empty when unknown.
std::u16string CurrentDirectory();

}  // namespace platform
