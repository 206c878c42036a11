#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/Callable.h"
#include "util/Files.h"
#include "util/StringMatcher.h"

namespace tev {

// What the walk tells about one entry; times are Unix seconds.
struct FindData {
    std::u16string fileName;
    bool isFolder = false;
    bool isLink = false;  // symbolic link, junction or other reparse point
    std::uint64_t size = 0;
    FileUnixTimes times;
};

struct DirectoryEntry {
    std::u16string path;
    bool selected = false;
    // None for the second announcement of a folder, after its contents.
    std::optional<FindData> findData;
};

enum class VisitResult : std::int32_t {
    Continue = 0,
    Stop = 1,          // ends the listing of the folder being walked
    SkipChildren = 2,  // keeps the walk out of this folder
};

// Handed each entry with the context it was made with; answers a VisitResult.
using DirectoryVisitor = Callable<DirectoryEntry, std::int32_t>;

class DirectoryWalker {
public:
    DirectoryVisitor visitor;

    // The walker owns its matchers; new ones replace (and delete) the old.
    void SetMatchers(std::unique_ptr<StdStringMatcher> include, std::unique_ptr<StdStringMatcher> exclude);
    const StdStringMatcher* IncludeMatcher() const { return include_.get(); }
    const StdStringMatcher* ExcludeMatcher() const { return exclude_.get(); }

private:
    std::unique_ptr<StdStringMatcher> include_;
    std::unique_ptr<StdStringMatcher> exclude_;
};

// Visits every entry below the folder, each folder before its contents and once more, without
// find data, after them; a file's path visits that file alone. An entry is selected when its
// name passes the include matcher (if any) and fails the exclude matcher (if any); the
// matchers decide what is selected, not what is walked. The walk stays inside the folder and
// enters each folder below it once: a link to a folder (a symbolic link, a junction or another
// reparse point), and a folder already entered under another name, are announced twice but
// not entered. Returns the number of selected entries.
std::int32_t WalkDirectory(const DirectoryWalker& walker, const std::u16string& path);

constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

// A file's size, a folder's total of the files below it (a walk), a volume root's capacity;
// kUnknownSize when the path cannot be read.
std::uint64_t GetPathSize(const std::u16string& path);

}  // namespace tev
