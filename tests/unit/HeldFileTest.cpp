/*
 * Checks that a held file stays the same file from the moment it is held until it is loaded, and
 * that the hold reports whether other users could still alter its bytes. The tests swap, read and
 * load a held library, try paths that can't be held, and judge files of several owners and modes.
 * The ownership check runs in two processes: a test running as root prepares the files and passes
 * the expected answers through an environment variable to a second test, which it starts as
 * another user.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileVersion.h"
#include "platform/HeldFile.h"
#include "platform/Module.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
#include "support/UnixUsers.h"
#include "util/Text.h"

namespace tev {

namespace {

namespace fs = std::filesystem;
using testing_support::OnWindows;
using testing_support::ScratchFolder;
using testing_support::TestProgramFolder;

constexpr std::uint64_t kFixtureAVersion = 0x0001000200030004u;

// Another file put in the held one's place, as someone racing a load would, changes nothing of
// what the hold reads and loads. Windows refuses the replacement outright.
TEST(HeldFile, WhatIsReadAndLoadedIsTheFileThatWasHeld) {
    ScratchFolder folder;
    const fs::path path = folder.Path() / testing_support::SharedLibraryFileName("HeldProbe");
    const fs::path other = folder.Path() / "other";
    fs::copy_file(TestProgramFolder() / TEV_VERSION_FIXTURE_A, path);
    fs::copy_file(TestProgramFolder() / TEV_UNVERSIONED_FIXTURE, other);

    platform::HeldFile held(path.u16string());
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(held.Path(), path.u16string());
    std::error_code error;
    fs::rename(other, path, error);
    // The rename must succeed off Windows and fail on it. Where it succeeds, the original path now
    // names the unversioned library, and the checks below show that the hold still leads to the
    // first one.
    EXPECT_EQ(!error, !OnWindows()) << "replacing the held file: " << error.message();
    if (OnWindows()) {
        EXPECT_FALSE(std::ofstream(path, std::ios::app).is_open()) << "the held file opened for writing";
        EXPECT_FALSE(fs::remove(path, error)) << "the held file was deleted";
    }
    EXPECT_EQ(platform::ReadEmbeddedFileVersion(held.HeldPath()), kFixtureAVersion);

    // Copied now for the check after the unload. Off Windows this path must be gone by then, even
    // though the hold itself is still in scope.
    const std::u16string heldPath = held.HeldPath();
    platform::ModuleHandle module = platform::LoadHeldModule(held);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Utf16ToUtf8(platform::ModuleFilePath(module)), Utf16ToUtf8(path.u16string()))
        << "a module loaded from a held file is named by the path that was held";
    platform::UnloadModule(module);
    if (!OnWindows()) {
        EXPECT_FALSE(fs::exists(fs::path(heldPath))) << "the descriptor outlived the library";
    }
}

TEST(HeldFile, OnlyExistingRegularFilesAreHeld) {
    ScratchFolder folder;
    std::vector<fs::path> paths = {folder.Path() / "missing", folder.Path()};
    const fs::path pipe = folder.Path() / "pipe";
    // The pipe joins the list only where it could be made; an empty string means success.
    if (testing_support::MakeNamedPipe(pipe).empty()) paths.push_back(pipe);
    // Opening a pipe for reading normally blocks until a writer comes, so the watch is set up
    // before the first attempt to hold one.
    const testing_support::NamedPipeWatch watch({pipe});
    for (const fs::path& path : paths) {
        platform::HeldFile held(path.u16string());
        EXPECT_FALSE(held.IsHeld()) << path.string();
        EXPECT_FALSE(held.Failure().empty()) << path.string();
        EXPECT_TRUE(held.OthersMayChange()) << "nothing held counts as changeable: " << path.string();
        // Loading from a hold that failed gives null, as does loading the same path directly.
        EXPECT_EQ(platform::LoadHeldModule(held), nullptr) << path.string();
        EXPECT_EQ(platform::LoadModule(path.u16string()), nullptr) << path.string();
    }
    EXPECT_FALSE(watch.SawAReaderWait()) << "holding a named pipe waited for a writer";
}

// Off Windows the held file's bytes can still be rewritten in place: by root, by its owner, and
// by whoever its mode lets write. Only root and the user running the code count as trusted.
struct ChangeCase {
    // Also serves as the file's name and ends up in the list for the child process, so it must not
    // contain a slash or a semicolon.
    const char* name;
    std::uint32_t owner;
    fs::perms permissions;
    bool changeableAsRoot;
    bool changeableAsNobody;  // as the user that owns "nobody's"
};

constexpr std::uint32_t kNobody = 65534;
// A user that is neither root nor the one the child runs as, so both processes must distrust its
// files.
constexpr std::uint32_t kSomebodyElse = 12345;
constexpr fs::perms kOwnerOnly =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// The same file can get different answers: "nobody's" is changeable in root's eyes, because its
// owner is neither root nor the running user, but not in the eyes of nobody, who is that owner.
// Write permission for the group or for everyone makes a file changeable whoever owns it.
const ChangeCase kChangeCases[] = {
    {"root's", 0, kOwnerOnly, false, false},
    {"root's, its group may write", 0, kOwnerOnly | fs::perms::group_write, true, true},
    {"root's, everyone may write", 0, kOwnerOnly | fs::perms::others_write, true, true},
    {"nobody's", kNobody, kOwnerOnly, true, false},
    {"nobody's, its group may write", kNobody, kOwnerOnly | fs::perms::group_write, true, true},
    {"somebody else's", kSomebodyElse, kOwnerOnly, true, true},
};

// "name=0;name=1;...": whether each file is changeable by others, as the child is to find it.
constexpr char kExpectedAsNobody[] = "TEV_HELD_FILE_EXPECTED_AS_NOBODY";

TEST(HeldFile, OnlyRootAndTheRunningUserMayChangeAHeldFile) {
    if (OnWindows()) GTEST_SKIP() << "Windows lets no writer in while the file is held";
    if (!testing_support::RunsAsRoot()) GTEST_SKIP() << "giving files to other users needs root";
    ScratchFolder folder;
    // This leaves mode 0755: the child's user can enter the folder and reach the files, but can't
    // replace them.
    fs::permissions(folder.Path(), fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    std::ostringstream expected;
    for (const ChangeCase& c : kChangeCases) {
        const fs::path file = folder.Path() / c.name;
        std::ofstream(file) << "bytes";
        ASSERT_EQ(testing_support::GiveToUser(file, c.owner), "") << c.name;
        fs::permissions(file, c.permissions);
        platform::HeldFile held(file.u16string());
        ASSERT_TRUE(held.IsHeld()) << c.name;
        EXPECT_EQ(held.OthersMayChange(), c.changeableAsRoot) << c.name;
        // The flag is written as 0 or 1, which is what the child compares with.
        expected << file.string() << '=' << c.changeableAsNobody << ';';
    }
    // The same files, judged by a process of the user that owns "nobody's".
    const testing_support::ScopedEnvironment cases(kExpectedAsNobody, expected.str());
    const testing_support::ProgramRun run =
        testing_support::RunAsUser(kNobody, TestProgramFolder() / "tev_unit_tests",
                                   {"--gtest_filter=HeldFile.AsTheUserThatRunsItOthersMayChange"}, folder.Path());
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // A skipped test also exits with status 0, so the output must show that one test really
    // passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// Run by the test above as another user; on its own it has nothing to check.
TEST(HeldFile, AsTheUserThatRunsItOthersMayChange) {
    const std::optional<std::string> cases = testing_support::GetEnvironment(kExpectedAsNobody);
    if (!cases) GTEST_SKIP() << "run as another user by OnlyRootAndTheRunningUserMayChangeAHeldFile";
    std::istringstream in(*cases);
    int checked = 0;
    for (std::string item; std::getline(in, item, ';');) {
        // The last equals sign is the separator, so a path may contain others.
        const std::size_t equals = item.rfind('=');
        ASSERT_NE(equals, std::string::npos) << item;
        const fs::path file = item.substr(0, equals);
        platform::HeldFile held(file.u16string());
        ASSERT_TRUE(held.IsHeld()) << file.string() << ": " << held.Failure();
        EXPECT_EQ(held.OthersMayChange(), item.substr(equals + 1) == "1") << file.string();
        ++checked;
    }
    // Without this, an empty list would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

}  // namespace

}  // namespace tev
