/*
 * Edits, tests and compares paths purely as text, with the slash as the one separator;
 * CurrentDirectory is the exception that asks the system. AppendResolvingDots joins two paths and
 * leaves the cleaning up to CanonicalizePathText, so ".." cancels the element written before it,
 * even where that element is a link leading elsewhere.
 */
#include "platform/PathText.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/NativePath.h"

namespace platform {

const bool kLeadingSeparatorIsRoot = true;

bool IsPathSeparator(char16_t unit) { return unit == u'/'; }

bool CanonicalizePathText(const std::u16string& path, std::u16string& canonical) {
    const bool absolute = !path.empty() && path.front() == u'/';
    const bool trailingSeparator = path.size() > 1 && path.back() == u'/';
    std::vector<std::u16string> elements;
    std::size_t begin = 0;
    // The bound is inclusive so that the empty piece after a final slash is visited as well; begin
    // then passes the size and ends the loop.
    while (begin <= path.size()) {
        std::size_t end = path.find(u'/', begin);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string element = path.substr(begin, end - begin);
        begin = end + 1;
        if (element.empty() || element == u".") continue;
        if (element == u"..") {
            // A ".." that was kept cannot be cancelled by the next one: "a/../../b" becomes
            // "../b".
            if (!elements.empty() && elements.back() != u"..") {
                elements.pop_back();
                continue;
            }
            if (absolute) continue;  // nothing is above the root
        }
        elements.push_back(element);
    }
    std::u16string result = absolute ? u"/" : u"";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) result += u'/';
        result += elements[i];
    }
    // A relative path that cancels out, such as "a/..", still has to name the current folder.
    if (result.empty()) result.push_back(u'.');
    // With no elements the result is "/" or ".", and a further slash would change it.
    if (trailingSeparator && !elements.empty()) result += u'/';
    canonical = result;
    return true;
}

bool AppendResolvingDots(std::u16string& base, const std::u16string& part) {
    // Leading slashes are dropped, so "/a" and "/b" give "/a/b"; a part of "../b" still climbs and
    // gives "/b".
    std::size_t skip = 0;
    while (skip < part.size() && part[skip] == u'/') ++skip;
    std::u16string combined = base;
    if (!combined.empty() && combined.back() != u'/') combined += u'/';
    combined += part.substr(skip);
    return CanonicalizePathText(combined, base);
}

void RemoveLastElement(std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        path.clear();
    } else {
        // A slash at index 0 is the root and stays: "/a" becomes "/", not an empty path.
        path.resize(slash == 0 ? 1 : slash);
    }
}

// As std::filesystem has it: the leading dots of a name (".profile", "..") are no extension.
void RemoveExtension(std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t firstNonDot = path.find_first_not_of(u'.', nameStart);
    const std::size_t dot = path.rfind(u'.');
    // A last dot before the name's first other character lies in a folder's name or among the
    // leading dots: "/a.b/c" stays as it is, "x.tar.gz" becomes "x.tar".
    if (firstNonDot == std::u16string::npos || dot == std::u16string::npos || dot < firstNonDot) return;
    path.resize(dot);
}

bool IsRelativePath(const std::u16string& path) { return path.empty() || path.front() != u'/'; }

bool IsFullPath(const std::u16string& path) { return !IsRelativePath(path); }

std::u16string ExtendedLengthPath(const std::u16string& path) { return path; }

std::u16string FileNamePart(const std::u16string& path) {
    std::size_t end = path.size();
    if (end > 1 && path[end - 1] == u'/') --end;
    // The search starts before a final slash, which stays in the result: "/a/b/" gives "b/".
    const std::size_t slash = path.rfind(u'/', end == 0 ? 0 : end - 1);
    if (slash == std::u16string::npos) return path;
    return path.substr(slash + 1);
}

int ComparePathText(const std::u16string& a, const std::u16string& b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::u16string CurrentDirectory() {
    std::vector<char> buffer(1040);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means that the buffer was too short, so it is doubled until it exceeds 1 MiB.
        // Other errors end the loop at once, with the error recorded and an empty path returned.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            RecordErrnoAsLastError();
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return FromNativePath(buffer.data());
}

}  // namespace platform
