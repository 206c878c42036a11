#include "util/DirectoryWalker.h"

#include <algorithm>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "util/Files.h"
#include "util/Paths.h"

namespace tev {

void DirectoryWalker::SetMatchers(std::unique_ptr<StdStringMatcher> include,
                                  std::unique_ptr<StdStringMatcher> exclude) {
    include_ = std::move(include);
    exclude_ = std::move(exclude);
}

namespace {

constexpr std::size_t kMaxFileName = 260;

FindData ToFindData(const platform::FoundEntry& found) {
    FindData data;
    data.fileName = found.name;
    data.isFolder = found.isFolder;
    data.isLink = found.isLink;
    data.size = found.size;
    data.times = ToUnixTimes(found.times);
    return data;
}

FindData DescribeFile(const std::u16string& path) {
    FindData data;
    data.fileName = platform::FileNamePart(path).substr(0, kMaxFileName);
    data.size = GetPathSize(path);
    GetFileTimes(path, data.times);
    return data;
}

bool IsSelected(const DirectoryWalker& walker, const std::u16string& name) {
    const StdStringMatcher* include = walker.IncludeMatcher();
    const StdStringMatcher* exclude = walker.ExcludeMatcher();
    return (!include || include->Compare(name) == 0) && (!exclude || exclude->Compare(name) != 0);
}

VisitResult Visit(const DirectoryWalker& walker, DirectoryEntry& entry) {
    if (!walker.visitor.HasTarget()) return VisitResult::Continue;
    const std::int32_t answer = walker.visitor(entry);
    if (answer == static_cast<std::int32_t>(VisitResult::Stop)) return VisitResult::Stop;
    if (answer == static_cast<std::int32_t>(VisitResult::SkipChildren)) return VisitResult::SkipChildren;
    return VisitResult::Continue;
}

// The folders from the top of the walk down to the one being listed, by identity, so that a
// link back up the tree is not followed round and round.
class WalkState {
public:
    explicit WalkState(const DirectoryWalker& walker) : walker_(walker) {}

    std::int32_t WalkFolder(const std::u16string& folder, platform::DirectorySearch& search) {
        platform::FileIdentity identity;
        const bool known = platform::GetFileIdentity(folder, identity);
        if (known) ancestors_.push_back(identity);
        std::int32_t count = 0;
        platform::FoundEntry found;
        while (search.Next(found)) {
            if (found.name == u"." || found.name == u"..") continue;
            DirectoryEntry entry{JoinPath(folder, found.name), IsSelected(walker_, found.name), ToFindData(found)};
            if (entry.selected) ++count;
            const VisitResult answer = Visit(walker_, entry);
            if (answer == VisitResult::Stop) break;
            if (!found.isFolder || answer == VisitResult::SkipChildren) continue;
            if (ShouldEnter(entry.path, found.isLink)) {
                platform::DirectorySearch inner(entry.path);
                count += WalkFolder(entry.path, inner);
            }
            DirectoryEntry after{entry.path, false, std::nullopt};
            Visit(walker_, after);
        }
        if (known) ancestors_.pop_back();
        return count;
    }

    std::int32_t VisitFile(const std::u16string& path) {
        FindData data = DescribeFile(path);
        DirectoryEntry entry{JoinPath(GetParentPath(path), data.fileName), IsSelected(walker_, data.fileName),
                             std::move(data)};
        Visit(walker_, entry);
        return entry.selected ? 1 : 0;
    }

private:
    // A folder whose identity cannot be read is entered unless it is a link: only links make
    // cycles, and a plain folder's listing fails by itself when it cannot be opened.
    bool ShouldEnter(const std::u16string& path, bool isLink) const {
        platform::FileIdentity identity;
        if (!platform::GetFileIdentity(path, identity)) return !isLink;
        return std::find(ancestors_.begin(), ancestors_.end(), identity) == ancestors_.end();
    }

    const DirectoryWalker& walker_;
    std::vector<platform::FileIdentity> ancestors_;
};

}  // namespace

std::int32_t WalkDirectory(const DirectoryWalker& walker, const std::u16string& path) {
    if (path.empty()) return 0;
    WalkState state(walker);
    platform::DirectorySearch search(path);
    if (!search.IsOpen()) {
        if (!platform::IsFolder(path) && platform::PathExists(path)) return state.VisitFile(path);
        return 0;
    }
    return state.WalkFolder(path, search);
}

std::uint64_t GetPathSize(const std::u16string& path) {
    if (platform::IsFolder(path)) {
        // Asked of the folder itself, not of its name: the root of a relative name such as "."
        // is the name, yet "." is a volume's root only while the current directory is.
        if (platform::IsVolumeRoot(path)) {
            std::uint64_t capacity = 0;
            return platform::GetVolumeCapacity(path, capacity) ? capacity : 0;
        }
        std::uint64_t total = 0;
        DirectoryWalker walker;
        walker.visitor = DirectoryVisitor(DirectoryVisitor::FunctionObject([&total](DirectoryEntry& entry) {
            if (entry.findData) total += entry.findData->size;
            return static_cast<std::int32_t>(VisitResult::Continue);
        }));
        WalkDirectory(walker, path);
        return total;
    }
    const FileHandle file = OpenFileHandle(path);
    if (!file) return kUnknownSize;
    std::uint64_t size = 0;
    return platform::GetOpenFileSize(file.Native(), size) ? size : 0;
}

}  // namespace tev
