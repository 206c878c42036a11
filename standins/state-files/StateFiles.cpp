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

constexpr std::string_view kTemporaryKinds[] = {".new-", ".old-"};

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process identifier of a name that ends in "<kind>-<id>-<counter>"; false for any other.
bool TemporaryOwner(std::string_view name, std::uint32_t& processId) {
    for (const std::string_view kind : kTemporaryKinds) {
        const std::size_t at = name.rfind(kind);
        if (at == std::string_view::npos || at == 0) continue;
        const std::string_view rest = name.substr(at + kind.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
            continue;
        const auto [stop, error] = std::from_chars(rest.data(), rest.data() + dash, processId);
        if (error == std::errc() && stop == rest.data() + dash) return true;
    }
    return false;
}

}  // namespace

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target, const char* kind) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = target;
    temporary +=
        std::string(".") + kind + "-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++);
    // The name is this call's alone: a file under it is a leftover of an earlier process that
    // had the same identifier.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return temporary;
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::uint32_t self = platform::CurrentProcessId();
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::uint32_t owner = 0;
        if (!TemporaryOwner(entry->path().filename().string(), owner)) continue;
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
