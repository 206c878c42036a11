#include "platform/PathText.h"

#include <shlwapi.h>
#include <windows.h>

#include <vector>

#include "platform/win32/WideCast.h"

namespace platform {

const bool kLeadingSeparatorIsRoot = false;

bool IsPathSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool AppendResolvingDots(std::u16string& base, const std::u16string& part) {
    wchar_t buffer[MAX_PATH] = {};
    if (base.size() >= MAX_PATH) return false;
    base.copy(reinterpret_cast<char16_t*>(buffer), base.size());
    if (!PathAppendW(buffer, AsWide(part))) return false;
    base = FromWide(buffer);
    return true;
}

void RemoveLastElement(std::u16string& path) {
    std::u16string buffer = path;
    PathRemoveFileSpecW(AsWide(buffer.data()));
    path = FromWide(AsWide(buffer.data()));
}

void RemoveExtension(std::u16string& path) {
    std::u16string buffer = path;
    PathRemoveExtensionW(AsWide(buffer.data()));
    path = FromWide(AsWide(buffer.data()));
}

bool CanonicalizePathText(const std::u16string& path, std::u16string& canonical) {
    std::vector<wchar_t> buffer(path.size() * 2 + 1024, L'\0');
    if (!PathCanonicalizeW(buffer.data(), AsWide(path))) return false;
    canonical = FromWide(buffer.data());
    return true;
}

bool IsRelativePath(const std::u16string& path) { return PathIsRelativeW(AsWide(path)) != FALSE; }

// PathIsRelativeW calls "C:x" and "\x" absolute, yet both depend on the current directory.
bool IsFullPath(const std::u16string& path) {
    const auto isLetter = [](char16_t unit) {
        return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && IsPathSeparator(path[2])) return true;
    return path.size() >= 3 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && !IsPathSeparator(path[2]);
}

std::u16string ExtendedLengthPath(const std::u16string& path) {
    // Folder creation stops 12 units short of MAX_PATH, to leave room for an 8.3 name.
    constexpr std::size_t kLongestPlainPath = MAX_PATH - 12;
    if (path.size() < kLongestPlainPath || path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"\\\\.\\", 0) == 0)
        return path;
    // An extended-length path is taken literally, so it must already be full and resolved.
    const DWORD size = GetFullPathNameW(AsWide(path), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::vector<wchar_t> buffer(size, L'\0');
    const DWORD length = GetFullPathNameW(AsWide(path), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) return path;
    const std::u16string full = FromWide(buffer.data(), length);
    if (full.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == u':' && full[2] == u'\\') return u"\\\\?\\" + full;
    return path;
}

std::u16string FileNamePart(const std::u16string& path) { return FromWide(PathFindFileNameW(AsWide(path))); }

int ComparePathText(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(AsWide(a), AsWide(b)); }

std::u16string CurrentDirectory() {
    std::vector<wchar_t> buffer(1040);
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) return FromWide(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

}  // namespace platform
