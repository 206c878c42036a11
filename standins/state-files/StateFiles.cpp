#include "StateFiles.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "PrivateFiles.h"
#include "platform/Process.h"

namespace standin {

namespace {

constexpr std::string_view kTemporaryKinds[] = {"new-", "old-"};

// The process identifier of "<kind>-<id>-<counter>"; false for any other text.
bool TemporaryOwner(std::string_view suffix, std::uint32_t& processId) {
    for (const std::string_view kind : kTemporaryKinds) {
        if (suffix.substr(0, kind.size()) != kind) continue;
        const char* begin = suffix.data() + kind.size();
        const char* end = suffix.data() + suffix.size();
        const auto [stop, error] = std::from_chars(begin, end, processId);
        return error == std::errc() && stop != begin && stop != end && *stop == '-';
    }
    return false;
}

}  // namespace

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target, const char* kind) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = target;
    temporary +=
        std::string(".") + kind + "-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++);
    return temporary;
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + ".";
    const std::uint32_t self = platform::CurrentProcessId();
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::uint32_t owner = 0;
        if (!TemporaryOwner(std::string_view(name).substr(prefix.size()), owner)) continue;
        if (owner != self && !IsProcessRunning(owner)) stale.push_back(entry->path());
    }
    for (const auto& path : stale) std::filesystem::remove(path, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& content) {
    RemoveStaleTemporaries(path);
    const std::filesystem::path temporary = TemporaryPathBeside(path, "new");
    if (!CreatePrivateFile(temporary, content)) return false;
    if (MoveOver(temporary, path)) return true;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}

}  // namespace standin
