// The stand-ins' state file primitives: replacement, placement and the clean-up of what killed
// processes left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PrivateFiles.h"
#include "StateFiles.h"
#include "platform/Process.h"
#include "support/ChildProcess.h"
#include "support/StateFaults.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// text, so a comparison with a non-empty text also proves that the file exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The identifier of a process that has ended.
std::string EndedProcessId() {
    const auto ended = testing_support::StartProgram(
        testing_support::TestProgramFolder() / (testing_support::OnWindows() ? "identity-probe.exe" : "identity-probe"),
        {});
    // An empty result means that the program did not start; the test asserts on it, since names
    // built from an empty identifier would check something else.
    if (!ended) return {};
    // The wait must come before the identifier is used: the clean-up decides by whether that
    // process still runs.
    ended->WaitFor(-1);
    return std::to_string(ended->ProcessId());
}

TEST(StandInStateFiles, AReplacementRemovesTheTemporaryFilesOfEndedProcessesOnly) {
    ScratchFolder folder;
    const std::string dead = EndedProcessId();
    ASSERT_FALSE(dead.empty());
    // The test's own process stands for a living one, whose temporary file may still be in use and
    // must survive.
    const std::string self = std::to_string(platform::CurrentProcessId());
    // A name is swept only if it has a non-empty file name, then ".new-" or ".old-", the digits of
    // an ended process, a dash and digits to the end. The base name need not be that of the file
    // being replaced, as the other.xml row shows. The later rows each break one part of the form:
    // no counter, a letter before the identifier, a letter after the counter, no file name.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"state.json.new-" + dead + "-0", true},
        {"state.json.old-" + dead + "-12", true},
        {"other.xml.new-" + dead + "-3", true},
        {"state.json.new-" + self + "-999999", false},
        {"state.json.new-" + dead, false},
        {"state.json.new-x" + dead + "-1", false},
        {"state.json.new-" + dead + "-1b", false},
        {".new-" + dead + "-1", false},
        {"notes.txt", false},
    };
    // Each stream is a temporary that closes its file at the end of the statement, so no handle is
    // open when the clean-up tries to delete.
    for (const auto& c : cases) std::ofstream(folder.Path() / c.name) << "left";
    ASSERT_TRUE(standin::ReplaceFileAtomically(folder.Path() / "state.json", "{}"));
    EXPECT_EQ(ReadAll(folder.Path() / "state.json"), "{}");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder.Path() / c.name), !c.removed) << c.name;
}

TEST(StandInStateFiles, AFileIsPlacedOnlyWhereThereIsNoneYet) {
    ScratchFolder folder;
    const fs::path target = folder.Path() / "key";
    ASSERT_TRUE(standin::CreatePrivateFile(folder.Path() / "first", "one"));
    EXPECT_EQ(standin::MoveIntoPlaceUnlessExists(folder.Path() / "first", target), standin::PlaceResult::kPlaced);
    ASSERT_TRUE(standin::CreatePrivateFile(folder.Path() / "second", "two"));
    // The source file is gone after this outcome too, as checked below, so a caller that loses the
    // race for the name has nothing to clean up.
    EXPECT_EQ(standin::MoveIntoPlaceUnlessExists(folder.Path() / "second", target),
              standin::PlaceResult::kTargetExists);
    EXPECT_EQ(ReadAll(target), "one");
    EXPECT_FALSE(fs::exists(folder.Path() / "first"));
    EXPECT_FALSE(fs::exists(folder.Path() / "second"));
    EXPECT_FALSE(standin::CreatePrivateFile(target, "three")) << "an existing file is never written over";
    EXPECT_TRUE(testing_support::OnlyTheUserMayAccess(target));
}

TEST(StandInStateFiles, AWriteThatDoesNotFitIsReportedAndKeepsTheOldFile) {
    ScratchFolder folder;
    std::string why;
    const auto disk = testing_support::MountSmallDisk(folder.Path() / "disk", 64 * 1024, why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path file = folder.Path() / "disk" / "state.json";
    ASSERT_TRUE(standin::ReplaceFileAtomically(file, "old"));
    // 256 KiB can never fit on a disk of 64 KiB, so this write fails for its own size; after
    // FillDisk below even three bytes must fail. Both times the old content has to survive, which
    // rules out writing over the target in place.
    EXPECT_FALSE(standin::ReplaceFileAtomically(file, std::string(256 * 1024, 'x')));
    EXPECT_EQ(ReadAll(file), "old");
    testing_support::FillDisk(folder.Path() / "disk");
    EXPECT_FALSE(standin::ReplaceFileAtomically(file, "new"));
    EXPECT_EQ(ReadAll(file), "old");
    // A temporary file left by a failed write would go on taking space on a disk that is already
    // full.
    for (const auto& entry : fs::directory_iterator(folder.Path() / "disk"))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << "no temporary file stays";
}

}  // namespace
