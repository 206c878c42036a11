#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"

namespace platform {

struct FoundEntry {
    std::u16string name;
    bool isFolder = false;  // a link to a folder counts as a folder
    bool isLink = false;    // a symbolic link, junction or other reparse point
    std::uint64_t size = 0;
    FileTimes times;
};

// Lists one folder's entries ("." and ".." included where the platform reports them), in
// the platform's order.
class DirectorySearch {
public:
    explicit DirectorySearch(const std::u16string& folder);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool IsOpen() const;
    // False when there are no more entries.
    bool Next(FoundEntry& entry);

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace platform
