#include "util/DirectoryWalker.h"

#include <memory>
#include <set>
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

struct IdentityOrder {
    bool operator()(const platform::FileIdentity& a, const platform::FileIdentity& b) const {
        return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
    }
};

// One walk, with a stack of its own rather than the call stack, however deep the tree: the
// folders being listed from the top down, and every folder entered so far by identity.
//
// A link (a symbolic link, a junction, any reparse point) is visited but never entered, and a
// folder is entered once, however many names reach it. Every folder below the top is reachable
// through its own entries, so a link can only lead back into the walk or out of the folder:
// entering one walked the same folders again, or the whole volume (a link to "/"), and two
// links to the next of a chain of folders doubled the walk at every step.
class WalkState {
public:
    explicit WalkState(const DirectoryWalker& walker) : walker_(walker) {}

    std::int32_t Walk(const std::u16string& top, std::unique_ptr<platform::DirectorySearch> search) {
        FirstVisit(*search);
        levels_.push_back({top, std::move(search), 0});
        std::int32_t total = 0;
        while (!levels_.empty()) {
            if (ListUntilASubfolder()) continue;
            Level done = std::move(levels_.back());
            levels_.pop_back();
            if (levels_.empty()) {
                total = done.count;
                break;
            }
            levels_.back().count += done.count;
            DirectoryEntry after{done.folder, false, std::nullopt};
            Visit(walker_, after);
        }
        return total;
    }

    std::int32_t VisitFile(const std::u16string& path) {
        FindData data = DescribeFile(path);
        DirectoryEntry entry{JoinPath(GetParentPath(path), data.fileName), IsSelected(walker_, data.fileName),
                             std::move(data)};
        Visit(walker_, entry);
        return entry.selected ? 1 : 0;
    }

private:
    struct Level {
        std::u16string folder;
        std::unique_ptr<platform::DirectorySearch> search;
        std::int32_t count = 0;
    };

    // Visits the innermost level's entries; true once it has entered a subfolder (a new level),
    // false when the level is done: listed to the end, or stopped by the visitor.
    bool ListUntilASubfolder() {
        Level& level = levels_.back();
        platform::FoundEntry found;
        while (level.search->Next(found)) {
            if (found.name == u"." || found.name == u"..") continue;
            DirectoryEntry entry{JoinPath(level.folder, found.name), IsSelected(walker_, found.name),
                                 ToFindData(found)};
            if (entry.selected) ++level.count;
            const VisitResult answer = Visit(walker_, entry);
            if (answer == VisitResult::Stop) return false;
            if (!found.isFolder || answer == VisitResult::SkipChildren) continue;
            if (!found.isLink) {
                // Never through a link: the entry may have become one since it was listed.
                auto inner = std::make_unique<platform::DirectorySearch>(entry.path, platform::FinalLink::Refuse);
                if (inner->IsOpen() && FirstVisit(*inner)) {
                    levels_.push_back({entry.path, std::move(inner), 0});
                    return true;
                }
            }
            DirectoryEntry after{entry.path, false, std::nullopt};
            Visit(walker_, after);
        }
        return false;
    }

    // A folder whose identity cannot be read is entered: only links and mounts make cycles,
    // and links are not entered.
    bool FirstVisit(const platform::DirectorySearch& search) {
        platform::FileIdentity identity;
        return !search.Identity(identity) || entered_.insert(identity).second;
    }

    const DirectoryWalker& walker_;
    std::vector<Level> levels_;
    std::set<platform::FileIdentity, IdentityOrder> entered_;
};

}  // namespace

std::int32_t WalkDirectory(const DirectoryWalker& walker, const std::u16string& path) {
    if (path.empty()) return 0;
    WalkState state(walker);
    auto search = std::make_unique<platform::DirectorySearch>(path);
    if (!search->IsOpen()) {
        if (!platform::IsFolder(path) && platform::PathExists(path)) return state.VisitFile(path);
        return 0;
    }
    return state.Walk(path, std::move(search));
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
