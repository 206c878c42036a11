/*
 * Lists a folder's entries through a Windows find handle. Opening the search already yields the
 * first entry, so the constructor stores it and the first call of Next hands it out; later calls
 * fetch the following ones. If the search could not be opened, the handle stays invalid and both
 * Next and Identity return false.
 */
#include "platform/DirectorySearch.h"

#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/win32/FileTimeTicks.h"
#include "platform/win32/WideCast.h"

namespace platform {

struct DirectorySearch::Native {
    std::u16string folder;
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW first{};
    // True from a successful opening until the first Next; without it the first entry would be
    // lost.
    bool firstPending = false;
};

DirectorySearch::DirectorySearch(const std::u16string& folder, FinalLink finalLink)
    : native_(std::make_unique<Native>()) {
    native_->folder = folder;
    if (finalLink == FinalLink::Refuse) {
        // Asks about the folder itself, not the target of a link; symbolic links and junctions
        // carry the reparse attribute. Returning here leaves the search closed.
        const DWORD attributes = GetFileAttributesW(AsWide(ExtendedLengthPath(folder)));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
    }
    const std::u16string pattern = AppendPathElement(folder, u"*");
    native_->handle = FindFirstFileW(AsWide(ExtendedLengthPath(pattern)), &native_->first);
    native_->firstPending = native_->handle != INVALID_HANDLE_VALUE;
}

DirectorySearch::~DirectorySearch() {
    if (native_->handle != INVALID_HANDLE_VALUE) FindClose(native_->handle);
}

bool DirectorySearch::IsOpen() const { return native_->handle != INVALID_HANDLE_VALUE; }

bool DirectorySearch::Next(FoundEntry& entry) {
    if (!IsOpen()) return false;
    WIN32_FIND_DATAW data{};
    if (native_->firstPending) {
        data = native_->first;
        native_->firstPending = false;
    } else if (!FindNextFileW(native_->handle, &data)) {
        return false;
    }
    // Entries are passed on as the system reports them, "." and ".." included.
    entry.name = FromWide(data.cFileName);
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.times.creation = FileTimeTicks(data.ftCreationTime);
    entry.times.lastAccess = FileTimeTicks(data.ftLastAccessTime);
    entry.times.lastWrite = FileTimeTicks(data.ftLastWriteTime);
    return true;
}

bool DirectorySearch::Identity(FileIdentity& identity) const {
    return IsOpen() && GetFileIdentity(native_->folder, identity);
}

}  // namespace platform
