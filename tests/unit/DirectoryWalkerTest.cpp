/*
 * Runs WalkDirectory and the functions around it on real folder trees, some built in scratch
 * folders and some made by the build as link fixtures. Recorder is the shared probe: it sets
 * itself as the walker's visitor, notes each call by relative path and answers from a table, so a
 * test can steer a walk and then compare what was visited. Other tests use lambdas or WalkAll and
 * look at sizes, full paths and file contents. A walk returns the number of selected entries, and
 * a folder gets a second call after its contents unless the visitor cut it short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "support/SmallStack.h"
#include "support/TestEnvironment.h"
#include "util/DirectoryWalker.h"
#include "util/Files.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing_support::OnWindows;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScratchFolder;
using testing_support::TestProgramFolder;

struct Visit {
    std::string path;  // relative to the walked folder, '/'-separated
    bool selected;
    bool announcedAfter;  // the second call for a folder, without find data
};

// Walks a folder and records every visitor call, answering from a table by relative path.
class Recorder {
public:
    // Recorded paths are made relative to top, so it has to be the walked path itself or a folder
    // above it.
    explicit Recorder(std::filesystem::path top) : top_(std::move(top)) {}

    // The walker keeps a pointer to this recorder, so it must not walk again after the recorder is
    // gone unless a new visitor is set. Visits are appended to those of earlier walks, as nothing
    // clears them.
    std::int32_t Walk(const std::u16string& path, DirectoryWalker& walker) {
        walker.visitor = DirectoryVisitor(&Recorder::Record, this);
        return WalkDirectory(walker, path);
    }
    std::int32_t Walk(DirectoryWalker& walker) { return Walk(top_.u16string(), walker); }

    // A path without an entry here is answered with 0, which lets the walk go on.
    std::map<std::string, VisitResult> answers;
    std::vector<Visit> visits;

    // Sorted because the order in which a folder is listed depends on the file system. Tests that
    // care about order use IndexOf instead.
    std::vector<std::string> Paths(bool after = false) const {
        std::vector<std::string> paths;
        for (const Visit& v : visits)
            if (v.announcedAfter == after) paths.push_back(v.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // Returns visits.size() when there was no such call, so an index below the size means that the
    // call was made.
    std::size_t IndexOf(const std::string& path, bool after) const {
        for (std::size_t i = 0; i < visits.size(); ++i)
            if (visits[i].path == path && visits[i].announcedAfter == after) return i;
        return visits.size();
    }

private:
    // Static, with the recorder handed over as the context, because a plain function pointer
    // carries no object.
    static std::int32_t Record(DirectoryEntry& entry, void* context) {
        auto* self = static_cast<Recorder*>(context);
        const std::string relative = std::filesystem::path(entry.path).lexically_relative(self->top_).generic_string();
        self->visits.push_back({relative, entry.selected, !entry.findData.has_value()});
        if (entry.findData) {
            EXPECT_EQ(entry.findData->fileName, std::filesystem::path(entry.path).filename().u16string());
        }
        const auto answer = self->answers.find(relative);
        // The table applies to first calls only. The call after a folder's contents is answered
        // with 0 whatever the table says.
        if (answer == self->answers.end() || !entry.findData) return 0;
        return static_cast<std::int32_t>(answer->second);
    }

    std::filesystem::path top_;
};

class DirectoryWalk : public testing::Test {
protected:
    void SetUp() override {
        // Three of these files share one name at different depths, one of them in other letter
        // case, which the matcher test counts on. Each file holds its own relative path as its
        // text.
        for (const char* file : {"a.txt", "WebServicesCache.xml", "sub/webservicescache.XML", "sub/b.txt",
                                 "sub/deeper/WebServicesCache.xml", "sub/deeper/c.dat", "other/d.txt"}) {
            const auto path = scratch_.Path() / file;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << file;
        }
        std::filesystem::create_directories(scratch_.Path() / "empty");
    }
    std::u16string Top() const { return scratch_.Path().u16string(); }

    ScratchFolder scratch_;
    // In byte order to match Paths(), so the capital W comes before the small letters. The 7 files
    // and 4 folders make 11 entries; the walked folder itself is not one of them.
    const std::vector<std::string> everything_ = {"WebServicesCache.xml",
                                                  "a.txt",
                                                  "empty",
                                                  "other",
                                                  "other/d.txt",
                                                  "sub",
                                                  "sub/b.txt",
                                                  "sub/deeper",
                                                  "sub/deeper/WebServicesCache.xml",
                                                  "sub/deeper/c.dat",
                                                  "sub/webservicescache.XML"};
};

TEST_F(DirectoryWalk, VisitsEveryEntryFoldersBeforeAndAfterTheirContents) {
    Recorder recorder(scratch_.Path());
    DirectoryWalker walker;
    // Without matchers each entry is selected, so the walk returns 11. The second calls are not
    // counted.
    EXPECT_EQ(recorder.Walk(walker), static_cast<std::int32_t>(everything_.size()));
    EXPECT_EQ(recorder.Paths(), everything_);
    EXPECT_EQ(recorder.Paths(true), (std::vector<std::string>{"empty", "other", "sub", "sub/deeper"}));
    for (const Visit& v : recorder.visits) EXPECT_TRUE(v.announcedAfter || v.selected) << v.path;
    // These hold in whatever order the file system lists the entries: a folder comes before its
    // contents and again after them, so sub/deeper is closed before sub.
    EXPECT_LT(recorder.IndexOf("sub", false), recorder.IndexOf("sub/deeper/c.dat", false));
    EXPECT_LT(recorder.IndexOf("sub/deeper/c.dat", false), recorder.IndexOf("sub/deeper", true));
    EXPECT_LT(recorder.IndexOf("sub/deeper", true), recorder.IndexOf("sub", true));
}

TEST_F(DirectoryWalk, MatchersSelectByNameButEverythingIsWalked) {
    Recorder recorder(scratch_.Path());
    DirectoryWalker walker;
    walker.SetMatchers(CreateWildCardMatcher(u"WebServicesCache.xml"), nullptr);
    // The matcher ignores letter case, so webservicescache.XML is the third match beside the two
    // files spelt as in the pattern.
    EXPECT_EQ(recorder.Walk(walker), 3);
    EXPECT_EQ(recorder.Paths(), everything_);
    for (const Visit& v : recorder.visits) {
        std::string lower = v.path;
        // Taking unsigned char matters: tolower is undefined for negative values, which a plain
        // char may hold.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!v.announcedAfter) {
            EXPECT_EQ(v.selected, lower.find("webservicescache.xml") != std::string::npos) << v.path;
        }
    }

    // The first matcher takes in a.txt, b.txt, c.dat and d.txt, and the second takes b.txt out
    // again, which leaves 3. From here only the count is checked, since the recorder still holds
    // the visits of the first walk.
    walker.SetMatchers(CreateWildCardMatcher(u"*.txt;*.dat"), CreateWildCardMatcher(u"b*"));
    EXPECT_EQ(recorder.Walk(walker), 3) << "a.txt, c.dat and d.txt";
    // Null as the first matcher selects everything, so the 0 comes from the exclusion alone.
    walker.SetMatchers(nullptr, CreateWildCardMatcher(u"*"));
    EXPECT_EQ(recorder.Walk(walker), 0);
}

TEST_F(DirectoryWalk, StopEndsOnlyTheListingOfItsFolder) {
    Recorder first(scratch_.Path());
    DirectoryWalker walker;
    // Whichever entry is listed first gets the answer 1, and the listing of the top folder ends
    // with it. If that entry is a folder it is not entered either, so the count does not depend on
    // the listing order.
    walker.visitor = DirectoryVisitor(DirectoryVisitor::FunctionObject([](DirectoryEntry&) { return 1; }));
    EXPECT_EQ(WalkDirectory(walker, Top()), 1) << "the first entry, then nothing";

    for (const char* inside : {"sub/b.txt", "sub/deeper", "sub/webservicescache.XML"}) {
        Recorder recorder(scratch_.Path());
        recorder.answers[inside] = VisitResult::Stop;
        recorder.Walk(walker);
        EXPECT_EQ(recorder.IndexOf("other/d.txt", false) < recorder.visits.size(), true) << "siblings go on";
        EXPECT_EQ(recorder.IndexOf("a.txt", false) < recorder.visits.size(), true);
        EXPECT_LT(recorder.IndexOf("sub", true), recorder.visits.size()) << "sub is still announced after";
        const std::size_t stop = recorder.IndexOf(inside, false);
        // rfind with position 0 tests for the prefix sub/. The closing call for sub has no slash
        // in its path and may still follow, while any further entry of sub, or the contents and
        // second call of a stopped sub/deeper, would fail here.
        for (std::size_t i = stop + 1; i < recorder.visits.size(); ++i)
            EXPECT_NE(recorder.visits[i].path.rfind("sub/", 0), 0u) << recorder.visits[i].path << " after " << inside;
    }
}

TEST_F(DirectoryWalk, SkipChildrenHidesTheContentsAndTheSecondCall) {
    Recorder recorder(scratch_.Path());
    recorder.answers["sub"] = VisitResult::SkipChildren;
    recorder.answers["a.txt"] = VisitResult::SkipChildren;    // means nothing for a file
    recorder.answers["other"] = static_cast<VisitResult>(7);  // counts as Continue
    DirectoryWalker walker;
    // The folder sub is counted, but the 5 entries below it are not: 11 - 5 = 6.
    EXPECT_EQ(recorder.Walk(walker), 6);
    EXPECT_EQ(recorder.Paths(),
              (std::vector<std::string>{"WebServicesCache.xml", "a.txt", "empty", "other", "other/d.txt", "sub"}));
    // Skipping takes away the second call of sub itself, and sub/deeper was not reached at all.
    EXPECT_EQ(recorder.Paths(true), (std::vector<std::string>{"empty", "other"}));
}

TEST_F(DirectoryWalk, AFileOrAnEmptyFolderIsWalkedAlone) {
    const auto file = scratch_.Path() / "sub" / "b.txt";
    Recorder recorder(scratch_.Path());
    DirectoryWalker walker;
    EXPECT_EQ(recorder.Walk(file.u16string(), walker), 1);
    ASSERT_EQ(recorder.visits.size(), 1u);
    EXPECT_EQ(recorder.visits[0].path, "sub/b.txt");

    std::vector<DirectoryEntry> seen;
    walker.visitor = DirectoryVisitor(DirectoryVisitor::FunctionObject([&seen](DirectoryEntry& entry) {
        // Entries are copied, because they are examined after the walk has returned.
        seen.push_back(entry);
        return 0;
    }));
    WalkDirectory(walker, file.u16string());
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].findData);
    // The text in the file is its own name, sub/b.txt, which is 9 characters.
    EXPECT_EQ(seen[0].findData->size, 9u);
    EXPECT_FALSE(seen[0].findData->isFolder);
    FileUnixTimes times;
    GetFileTimes(file.u16string(), times);
    EXPECT_EQ(seen[0].findData->times.lastWrite, times.lastWrite);

    seen.clear();
    // The walked folder is not an entry of its own, so an empty one gives 0. A missing folder and
    // an empty path give the same result, without a call to the visitor.
    EXPECT_EQ(WalkDirectory(walker, (scratch_.Path() / "empty").u16string()), 0);
    EXPECT_EQ(WalkDirectory(walker, (scratch_.Path() / "missing").u16string()), 0);
    EXPECT_EQ(WalkDirectory(walker, u""), 0);
    EXPECT_TRUE(seen.empty());
}

TEST(DirectoryWalkLinks, ALinkToAFolderIsAnnouncedButNotEntered) {
    // Made at build time by tests/cmake/MakeLinkCycle.cmake.
    const auto top = TestProgramFolder() / "fixtures" / "link-cycle";
    if (!std::filesystem::exists(top / "a" / "loop")) GTEST_SKIP() << "the build could not make links here";
    Recorder recorder(top);
    DirectoryWalker walker;
    // Two folders, two files and three links make 7; a link is counted like any other entry.
    EXPECT_EQ(recorder.Walk(walker), 7);
    // Neither a link back up nor one to a sibling is followed: each folder is walked once,
    // under its own name.
    EXPECT_EQ(recorder.Paths(),
              (std::vector<std::string>{"a", "a/file.txt", "a/loop", "a/self", "b", "b/file.txt", "b/to-a"}));
    // A link to a folder gets its second call too, although nothing is listed between the two.
    EXPECT_EQ(recorder.Paths(true), (std::vector<std::string>{"a", "a/loop", "a/self", "b", "b/to-a"}));
    // The two real files count once each, although the links offer further ways to reach them.
    EXPECT_EQ(GetPathSize(top.u16string()), 3u + 5u);
}

// A link to the volume's root, a chain of folders each holding two links to the next (a walk
// that followed them would visit the last folder 2^24 times) and a link to a folder inside:
// the walk stays inside the folder and enters each folder once.
TEST(DirectoryWalkLinks, TheWalkStaysInsideTheFolderAndEntersEachFolderOnce) {
    const auto top = TestProgramFolder() / "fixtures" / "link-escape";
    if (!std::filesystem::exists(top / "root")) GTEST_SKIP() << "the build could not make links here";
    std::vector<std::string> expected = {"chain", "inside", "inside-again", "inside/file.txt", "root"};
    std::vector<std::string> links = {"inside-again", "root"};
    for (int n = 0; n < 25; ++n) {
        // The folders run from f00 to f24. Each holds a file, and all but the last hold two links,
        // so the walk should report 5 + 25 * 2 + 24 * 2 = 103 entries, 50 of them links.
        const std::string folder = std::string("chain/f") + (n < 10 ? "0" : "") + std::to_string(n);
        expected.insert(expected.end(), {folder, folder + "/file.txt"});
        if (n < 24) {
            expected.insert(expected.end(), {folder + "/one", folder + "/two"});
            links.insert(links.end(), {folder + "/one", folder + "/two"});
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(links.begin(), links.end());

    std::vector<std::string> visited;
    std::vector<std::string> linksSeen;
    DirectoryWalker walker;
    walker.visitor = DirectoryVisitor(DirectoryVisitor::FunctionObject([&](DirectoryEntry& entry) {
        // Second calls are left out, so a path appears twice in visited only if the walk really
        // came by twice. The limit below works out at 4 * 103 = 412 entries, after which folders
        // are no longer entered.
        if (!entry.findData) return 0;
        const std::string relative = std::filesystem::path(entry.path).lexically_relative(top).generic_string();
        // A walk that has gone astray is kept from going on for ages: it has failed already.
        if (visited.size() > 4 * expected.size()) return static_cast<std::int32_t>(VisitResult::SkipChildren);
        visited.push_back(relative);
        if (entry.findData->isLink) {
            // A link to a folder carries both flags, so code that looks at isFolder alone would
            // take it for a folder to enter.
            EXPECT_TRUE(entry.findData->isFolder) << relative;
            linksSeen.push_back(relative);
        }
        return 0;
    }));
    EXPECT_EQ(WalkDirectory(walker, top.u16string()), static_cast<std::int32_t>(expected.size()));
    std::sort(visited.begin(), visited.end());
    std::sort(linksSeen.begin(), linksSeen.end());
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(linksSeen, links);
    // The sum is 27 only if no file is counted again through a link.
    EXPECT_EQ(GetPathSize(top.u16string()), 2u + 25u);
}

// What a walk reported of one entry, with the paths as the walk gave them.
struct Seen {
    std::u16string path;
    std::u16string fileName;
    bool isFolder;
    std::uint64_t size;
};

// Gathers first calls only, so each folder appears once. The strings are stored in Seen and stay
// usable after the walk has ended.
std::vector<Seen> WalkAll(const std::u16string& top) {
    std::vector<Seen> seen;
    DirectoryWalker walker;
    walker.visitor = DirectoryVisitor(DirectoryVisitor::FunctionObject([&seen](DirectoryEntry& entry) {
        if (entry.findData)
            seen.push_back({entry.path, entry.findData->fileName, entry.findData->isFolder, entry.findData->size});
        return 0;
    }));
    WalkDirectory(walker, top);
    return seen;
}

// Reads through the library with the path just as the walk gave it, without Extended, so a path
// past MAX_PATH has to work there too.
std::string ReadAll(const std::u16string& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Windows takes paths past MAX_PATH only in their extended form; the test builds its tree
// with the standard library, which passes paths on as they are.
std::filesystem::path Extended(const std::filesystem::path& path) {
    // Windows does not normalise a path with this prefix, so the path must be absolute and use
    // backslashes.
    return OnWindows() ? std::filesystem::path(u"\\\\?\\" + path.u16string()) : path;
}

TEST(DirectoryWalkDeep, EntriesPastMaxPathAreReportedUnderTheirOwnPaths) {
    ScratchFolder scratch;
    const std::filesystem::path top = scratch.Path() / "deep";
    std::filesystem::path folder = top;
    std::map<std::u16string, std::string> contents;
    std::uint64_t total = 0;
    for (int level = 0; level < 8; ++level) {
        // Each level adds 40 characters and a separator, 8 * 41 = 328 in all, so the length
        // asserted below is passed whatever the scratch folder is called.
        folder /= std::string(40, static_cast<char>('a' + level));
        std::filesystem::create_directories(Extended(folder));
        // The text has 7 characters plus one '+' per level: 7 bytes at level 0, 14 at level 7 and
        // 84 in total. As no two sizes are equal, a size reported for the wrong file shows up.
        const std::string text = "level " + std::to_string(level) + std::string(static_cast<std::size_t>(level), '+');
        std::ofstream(Extended(folder / "file.txt"), std::ios::binary) << text;
        // Keyed by the plain path, so the comparison at the end fails if the walk lets an extended
        // prefix through.
        contents[(folder / "file.txt").u16string()] = text;
        total += text.size();
    }
    ASSERT_GT((folder / "file.txt").u16string().size(), 300u);

    std::size_t folders = 0;
    std::map<std::u16string, std::string> read;
    for (const Seen& entry : WalkAll(top.u16string())) {
        EXPECT_EQ(GetParentPath(entry.path) + platform::kPathSeparator + entry.fileName, entry.path)
            << Utf16ToUtf8(entry.path);
        if (entry.isFolder) {
            ++folders;
            continue;
        }
        read[entry.path] = ReadAll(entry.path);
        EXPECT_EQ(entry.size, read[entry.path].size()) << Utf16ToUtf8(entry.path);
        FileUnixTimes times;
        EXPECT_TRUE(GetFileTimes(entry.path, times)) << Utf16ToUtf8(entry.path);
    }
    EXPECT_EQ(folders, 8u);
    EXPECT_EQ(read, contents);
    EXPECT_EQ(GetPathSize(top.u16string()), total);
    // The tree is removed through its extended form because the plain paths are too long for
    // Windows. With an error code, a failed removal does not throw and so does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(Extended(top), ignored);
}

// Hundreds of folders deep on a thread with a small stack: the walk keeps its own stack.
TEST(DirectoryWalkDeep, AWalkHundredsOfFoldersDeepNeedsNoMoreStack) {
    ScratchFolder scratch;
    constexpr int kDepth = 300;
    std::filesystem::path folder = scratch.Path();
    for (int level = 0; level < kDepth; ++level) folder /= "d";
    std::filesystem::create_directories(Extended(folder));
    std::ofstream(Extended(folder / "file.txt")) << "deep";
    std::int32_t count = 0;
    std::uint64_t size = 0;
    // A walk that called itself for each folder would have 64 KiB / 300, about 218 bytes, for each
    // level. The limit covers GetPathSize as well, which runs on the same thread.
    const std::string failure = testing_support::RunOnSmallStack(64 * 1024, [&] {
        DirectoryWalker walker;
        // No visitor is set here; the walk still counts its entries.
        count = WalkDirectory(walker, scratch.Path().u16string());
        size = GetPathSize(scratch.Path().u16string());
    });
    ASSERT_EQ(failure, "");
    // The 300 folders and the one file at the bottom.
    EXPECT_EQ(count, kDepth + 1);
    EXPECT_EQ(size, 4u);
    std::error_code ignored;
    std::filesystem::remove_all(Extended(scratch.Path() / "d"), ignored);
}

TEST(DirectoryWalkNames, NamesThatAreNotUtf8AreEnteredAndRead) {
    if (OnWindows()) GTEST_SKIP() << "Windows names are UTF-16 already; only POSIX names are bytes";
    ScratchFolder scratch;
    // Each file holds its own name, so reading it back shows that the name led to that file.
    // The text form of U+FFFD is among them: no other name may be taken for it.
    const std::vector<std::string> names = {"\xFF",     "a\xC3",  "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                            "\xE2\x82", "x\x80y", "\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"};
    // The folder's own name is not UTF-8 either, so a file inside is reached only if both parts of
    // its path keep their bytes.
    const std::string folderName = "sub\xFE";
    std::filesystem::create_directory(scratch.Path() / folderName);
    std::set<std::string> expected;
    std::uint64_t total = 0;
    std::uint64_t inner = 0;
    for (const std::string& name : names) {
        // The same name is used in both places but with different contents, so reading the wrong
        // one of the two is noticed. inner adds up only the files in the subfolder.
        for (const std::string& file : {name, folderName + "/" + name}) {
            std::ofstream(scratch.Path() / file, std::ios::binary) << file;
            expected.insert(file);
            total += file.size();
            if (file != name) inner += file.size();
        }
    }

    std::set<std::string> read;
    std::size_t folders = 0;
    for (const Seen& entry : WalkAll(scratch.Path().u16string())) {
        if (entry.isFolder) {
            ++folders;
            continue;
        }
        const std::string text = ReadAll(entry.path);
        EXPECT_EQ(entry.size, text.size());
        read.insert(text);
    }
    EXPECT_EQ(folders, 1u);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(GetPathSize(scratch.Path().u16string()), total);

    // Here the path comes from the system instead of a walk, and it has to lead back to the same
    // folder.
    ScopedCurrentDirectory inside(scratch.Path() / folderName);
    EXPECT_EQ(GetPathSize(platform::CurrentDirectory()), inner);
}

}  // namespace

}  // namespace tev
