#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"
#include "platform/FileIdentity.h"

namespace platform {

struct FoundEntry {
    std::u16string name;
    bool isFolder = false;  // a link to a folder counts as a folder
    bool isLink = false;    // a symbolic link, junction or other reparse point
    std::uint64_t size = 0;
    FileTimes times;
};

// Whether a folder may be reached through a link that its path ends in.
enum class FinalLink { Follow, Refuse };

// Lists one folder's entries ("." and ".." included where the platform reports them), in
// the platform's order.
class DirectorySearch {
public:
    // With FinalLink::Refuse a path that ends in a link is not opened (on Windows a reparse
    // point; there the check comes just before the listing starts, elsewhere it is the open's).
    explicit DirectorySearch(const std::u16string& folder, FinalLink finalLink = FinalLink::Follow);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool IsOpen() const;
    // False when there are no more entries.
    bool Next(FoundEntry& entry);
    // The identity of the folder being listed; false when it cannot be read.
    bool Identity(FileIdentity& identity) const;

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace platform
