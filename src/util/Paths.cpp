/*
 * Joins, splits, canonicalizes and compares path texts, leaving what differs between systems to
 * the platform functions. JoinPath combines paths for several of the others, and CanonicalizePath
 * uses it with an empty part just to strip trailing separators. A comparison sends both sides
 * through ToAbsolutePath, which ends in CanonicalizePath, so they are judged in one form. The
 * functions return new texts, save ToMappedDrivePath, which rewrites its argument.
 */
#include "util/Paths.h"

#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace tev {

namespace {

// A text of two characters or fewer keeps its separator, so roots such as "/" survive.
std::size_t StripTrailingSeparators(std::u16string& path) {
    std::size_t removed = 0;
    while (path.size() > 2 && platform::IsPathSeparator(path.back())) {
        path.pop_back();
        ++removed;
    }
    return removed;
}

}  // namespace

std::u16string JoinPath(const std::u16string& base, const std::u16string& part) {
    std::u16string path = base;
    const std::size_t removed = StripTrailingSeparators(path);
    if (!path.empty() && path.front() == u'.') {
        // A relative base such as ".." keeps its dots: resolving them would lose the meaning.
        if (!part.empty() && part.front() != platform::kPathSeparator &&
            !(removed == 0 && !path.empty() && path.back() == platform::kPathSeparator)) {
            // A two-character base such as "./" still ends in its separator, since nothing was
            // stripped from it; the test then adds none, and "./" with "a" gives "./a".
            path += platform::kPathSeparator;
        }
        path += part;
    } else if (!part.empty() && !platform::AppendResolvingDots(path, part)) {
        // Past what the platform joins (MAX_PATH on Windows) the join is made as text: the base
        // alone would name another object. A full part replaces the base, as the platform has it.
        if (platform::IsFullPath(part)) {
            path = part;
        } else {
            // Separators at the start of the part are skipped and one is supplied where the base
            // lacks it. A part made of separators alone brings skip to its size, which append
            // accepts as nothing to add.
            std::size_t skip = 0;
            while (skip < part.size() && platform::IsPathSeparator(part[skip])) ++skip;
            if (!path.empty() && !platform::IsPathSeparator(path.back())) path += platform::kPathSeparator;
            path.append(part, skip);
        }
    }
    // Must run for an empty part as well, because CanonicalizePath depends on it.
    StripTrailingSeparators(path);
    return path;
}

std::u16string ResolveAgainstFolder(const std::u16string& folder, const std::u16string& path) {
    if (path.empty()) return {};
    if (platform::IsFullPath(path)) return path;
    if (!platform::IsFullPath(folder)) return {};
    const std::u16string joined = JoinPath(folder, path);
    return platform::IsFullPath(joined) ? joined : std::u16string();
}

std::u16string GetParentPath(const std::u16string& path) {
    std::u16string parent = path;
    platform::RemoveLastElement(parent);
    return parent;
}

std::u16string ReplaceExtension(const std::u16string& path, const std::optional<std::u16string>& extension) {
    std::u16string result = path;
    platform::RemoveExtension(result);
    if (extension) {
        std::u16string suffix = *extension;
        // One leading dot is dropped and then put back below, so "txt" and ".txt" give the same
        // result.
        if (!suffix.empty() && suffix.front() == u'.') suffix.erase(0, 1);
        if (!suffix.empty()) result += u'.' + suffix;
    }
    return result;
}

std::u16string GetPathRoot(const std::u16string& path) {
    std::u16string canonical = CanonicalizePath(path);
    std::size_t end = 0;
    while (end < canonical.size() && canonical[end] == platform::kPathSeparator) ++end;
    if (end == canonical.size()) return canonical;
    if (end > 0 && platform::kLeadingSeparatorIsRoot) return canonical.substr(0, end);
    // The character at end is no separator, so the search can start after it: "C:\dir" has end 0
    // and is cut at 2 to "C:", "\\srv\share" has end 2 and is cut at 5 to "\\srv". With no further
    // separator, next is npos and substr keeps the whole text.
    const std::size_t next = canonical.find(platform::kPathSeparator, end + 1);
    return canonical.substr(0, next);
}

std::u16string CanonicalizePath(const std::u16string& path) {
    std::u16string result = path;
    std::u16string canonical;
    if (!path.empty() && platform::CanonicalizePathText(path, canonical)) result = JoinPath(canonical, u"");
    ToUniversalPath(result);
    return result;
}

std::u16string ToAbsolutePath(const std::u16string& path) {
    std::u16string absolute = path;
    if (platform::IsRelativePath(path)) absolute = JoinPath(platform::CurrentDirectory(), path);
    return CanonicalizePath(absolute);
}

int ComparePaths(const std::u16string& a, const std::u16string& b) {
    return platform::ComparePathText(ToAbsolutePath(a), ToAbsolutePath(b));
}

bool ToMappedDrivePath(std::u16string& path) {
    NetworkDriveMap drives;
    MapNetworkDrives(drives);
    return ToMappedDrivePath(path, drives);
}

bool ToMappedDrivePath(std::u16string& path, const NetworkDriveMap& drives) {
    for (const auto& [universal, designator] : drives) {
        // A path shorter than the mapped name compares unequal rather than throwing, as compare
        // clamps the length.
        if (path.compare(0, universal.size(), universal) == 0) {
            path = JoinPath(designator, path.substr(universal.size()));
            return true;
        }
    }
    return false;
}

}  // namespace tev
