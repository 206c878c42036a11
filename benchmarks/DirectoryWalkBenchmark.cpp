// WalkDirectory over a tree of 20 000 files against std::filesystem's recursive iterator over
// the same tree, each learning every file's size as the walk's visitor receives it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RatioTable.h"
#include "Scratch.h"
#include "util/DirectoryWalker.h"
#include "util/Text.h"

namespace tev {
namespace {

// 20 * 10 * 100 makes 20 000 files, in 20 + 200 = 220 folders below the root. The benchmark names
// and the row title state the file count as text and have to change with these numbers.
constexpr int kTopFolders = 20;
constexpr int kSubfolders = 10;
constexpr int kFilesPerFolder = 100;

// 20 folders of 10 folders of 100 small files each.
const std::string& Tree() {
    // Built once, by whichever benchmark asks first, and outside both timed loops; the two sides
    // therefore walk the same files.
    static const std::string root = [] {
        const std::string folder = bench::ScratchFolder() + "/tree";
        for (int top = 0; top < kTopFolders; ++top) {
            for (int sub = 0; sub < kSubfolders; ++sub) {
                const std::string leaf = folder + "/folder" + std::to_string(top) + "/sub" + std::to_string(sub);
                std::filesystem::create_directories(leaf);
                // Each file holds its own number as text, so a leaf folder has 10 * 1 + 90 * 2 =
                // 190 bytes and the whole tree 38 000.
                for (int file = 0; file < kFilesPerFolder; ++file)
                    std::ofstream(leaf + "/file" + std::to_string(file) + ".txt") << file;
            }
        }
        return folder;
    }();
    return root;
}

struct Tally {
    std::int64_t entries = 0;
    std::uint64_t bytes = 0;
};

// The visitor gets its state through context, which must point to the Tally of the current pass.
// Entries without findData are counted but add no bytes.
std::int32_t CountEntry(DirectoryEntry& entry, void* context) {
    auto* tally = static_cast<Tally*>(context);
    ++tally->entries;
    if (entry.findData && !entry.findData->isFolder) tally->bytes += entry.findData->size;
    return 0;
}

void Walk(benchmark::State& state) {
    // Converted once before the loop, so the change to UTF-16 is not part of the measured walk.
    const std::u16string root = Utf8ToUtf16(Tree());
    for (auto _ : state) {
        Tally tally;
        DirectoryWalker walker;
        walker.visitor = DirectoryVisitor(&CountEntry, &tally);
        benchmark::DoNotOptimize(WalkDirectory(walker, root));
        benchmark::DoNotOptimize(tally);
    }
}

void Iterate(benchmark::State& state) {
    const std::filesystem::path root = Tree();
    for (auto _ : state) {
        Tally tally;
        // The iterator does not yield the root itself: a pass sees 20 000 files and 220 folders,
        // 20 220 entries.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            ++tally.entries;
            if (!entry.is_directory()) tally.bytes += entry.file_size();
        }
        benchmark::DoNotOptimize(tally);
    }
}

// Both sides are reported in milliseconds, and the walk meets its goal at up to 1.3 times the
// iterator's time.
const int kRegistered = [] {
    bench::Register("WalkDirectory 20 000 files", Walk)->Unit(benchmark::kMillisecond);
    bench::Register("WalkDirectory 20 000 files | floor", Iterate)->Unit(benchmark::kMillisecond);
    bench::AddRow({bench::Section::Walk, bench::RowKind::TimeRatio, "WalkDirectory, 20 000 files",
                   "WalkDirectory 20 000 files", "WalkDirectory 20 000 files | floor", 1.3});
    return 0;
}();

}  // namespace
}  // namespace tev
