/*
 * Checks how folder ids, module addresses and environment variables turn into UTF-16 paths, and
 * when asking for a folder also creates it. The tests of the running program and of module lookup
 * come first; after them the shell's folders are tested on Windows only and the XDG variables
 * elsewhere only, with a skip on the other side. Most comparisons go through Show, so that a
 * failure prints UTF-8 text, while ComparePaths is used where 0 means that two spellings are the
 * same path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "support/TestEnvironment.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing_support::OnWindows;
using testing_support::ScopedEnvironment;
using testing_support::ScratchFolder;
using testing_support::TestProgramFolder;

std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

std::u16string Native(const std::filesystem::path& path) { return path.u16string(); }

TEST(KnownFolders, IdsOutsideTheTableGiveNoPath) {
    // The casts produce ids without a folder behind them. Creation is asked for as well, and the
    // answer must still be an empty path.
    for (std::uint32_t id : {10u, 12u, 0xFFFFFFFFu})
        EXPECT_EQ(GetFolderPath(static_cast<FolderId>(id), true), u"") << id;
}

TEST(KnownFolders, HostAndLibraryFilesAreTheRunningProgram) {
    // The unit tests link the library's code into the test program itself.
    const std::u16string host = GetFolderPath(FolderId::HostExecutable);
    // Stops here on an empty path, because the equality checks below could otherwise pass by
    // comparing one empty string with another.
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(platform::PathExists(host));
    EXPECT_EQ(ComparePaths(GetFolderPath(FolderId::HostExecutableFolder), Native(TestProgramFolder())), 0);
    for (FolderId same : {FolderId::HostExecutableFile, FolderId::ThisLibrary, FolderId::ThisLibraryFile})
        EXPECT_EQ(Show(GetFolderPath(same)), Show(host));
    EXPECT_EQ(Show(GetFolderPath(FolderId::HostFolder)), Show(GetParentPath(host)));
}

TEST(KnownFolders, ModuleOfAnAddressIsFoundWithoutKeepingItLoaded) {
    const std::u16string path = Native(TestProgramFolder() / TEV_VERSION_FIXTURE_A);
    platform::ModuleHandle module = platform::LoadModule(path);
    ASSERT_NE(module, nullptr) << Show(path);
    // Any address within the loaded image will do for the lookup; an exported symbol is an easy
    // way to get one.
    const void* inside = platform::FindModuleSymbol(module, "tev_fixture_marker");
    ASSERT_NE(inside, nullptr);
    // With true the first argument is an address inside a module, with false it is the module
    // handle itself. Both forms must name the same file.
    const std::u16string found = GetModulePath(inside, true);
    // The loader may name the file a link points to; both are the same library.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(found), std::filesystem::path(path))) << Show(found);
    EXPECT_EQ(Show(GetModulePath(module, false)), Show(found));
    platform::UnloadModule(module);
    // The address is only a lookup key here and is not read through, so it may be used after the
    // unload. One load is matched by one unload: if GetModulePath had kept a reference, the module
    // would still be mapped and a path would come back.
    EXPECT_EQ(Show(GetModulePath(inside, true)), "") << "the lookup must not hold the library";
}

// Files looked up beside a library belong beside the name it was loaded by, as on Windows.
TEST(KnownFolders, AModuleLoadedThroughALinkIsInTheLinksFolder) {
    if (OnWindows()) GTEST_SKIP() << "Wine cannot make the link; Windows names a module by the path it was loaded by";
    ScratchFolder real;
    ScratchFolder linked;
    // The copy and the link share one file name in two folders, so only the folder part of the
    // answer tells which of them was reported.
    const std::filesystem::path copy = real.Path() / "libLinkedProbe.so";
    std::filesystem::copy_file(TestProgramFolder() / TEV_VERSION_FIXTURE_A, copy);
    const std::filesystem::path link = linked.Path() / "libLinkedProbe.so";
    std::filesystem::create_symlink(copy, link);
    platform::ModuleHandle module = platform::LoadModule(Native(link));
    ASSERT_NE(module, nullptr);
    const void* inside = platform::FindModuleSymbol(module, "tev_fixture_marker");
    // The strings are compared exactly. std::filesystem::equivalent follows links and would accept
    // the path of the copy too.
    EXPECT_EQ(Show(GetModulePath(inside, true)), link.string());
    EXPECT_EQ(Show(GetModulePath(module, false)), link.string());
    platform::UnloadModule(module);
}

TEST(KnownFolders, SdkBinFolderIsBelowTheCommonProgramFiles) {
    const std::u16string common = GetFolderPath(FolderId::CommonProgramFiles);
    const std::u16string bin = JoinPath(JoinPath(JoinPath(common, u"Quandrel"), u"TevDesktopSDK"), u"bin");
    EXPECT_EQ(Show(GetSdkBinPath()), Show(bin));
    // An empty file name gives the bin folder itself, just as the call without an argument does.
    EXPECT_EQ(Show(GetSdkBinPath(u"")), Show(bin));
    EXPECT_EQ(Show(GetSdkBinPath(u"Lib.dll")), Show(JoinPath(bin, u"Lib.dll")));
}

TEST(KnownFolders, WindowsShellFoldersAreTheProfileFolders) {
    if (!OnWindows()) GTEST_SKIP() << "the shell's known folders exist on Windows only";
    const auto expectFolder = [](FolderId id, const char* variable) {
        const std::u16string folder = GetFolderPath(id);
        EXPECT_TRUE(platform::IsFolder(folder)) << Show(folder);
        const auto value = testing_support::GetEnvironment(variable);
        // The folder must exist in any case, but it is compared with the variable only when that
        // is set, so a reduced environment does not fail the test.
        if (value) {
            EXPECT_EQ(ComparePaths(folder, Utf8ToUtf16(*value)), 0) << variable << ": " << Show(folder);
        }
    };
    expectFolder(FolderId::LocalAppData, "LOCALAPPDATA");
    expectFolder(FolderId::RoamingAppData, "APPDATA");
    expectFolder(FolderId::ProgramData, "ProgramData");
    expectFolder(FolderId::CommonProgramFiles, "CommonProgramFiles");
}

class XdgFolders : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the body of the test from running, so the tests of this fixture
        // need no platform check of their own.
        if (OnWindows()) GTEST_SKIP() << "the XDG base directories stand in for known folders off Windows";
    }
    ScratchFolder scratch_;
};

TEST_F(XdgFolders, VariablesChooseTheFolders) {
    const std::string base = scratch_.Path().string();
    // The trailing slash must not appear in the answer: base/data/ is reported as base/data.
    ScopedEnvironment data("XDG_DATA_HOME", base + "/data/");
    ScopedEnvironment config("XDG_CONFIG_HOME", base + "/config");
    // The list splits into "relative/ignored", an empty entry, base/etc and /etc/xdg. The relative
    // and the empty entry are passed over, so base/etc is the first one that counts.
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", "relative/ignored::" + base + "/etc:/etc/xdg");
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", base + "/share:/usr/share");
    EXPECT_EQ(Show(GetFolderPath(FolderId::LocalAppData)), base + "/data");
    EXPECT_EQ(Show(GetFolderPath(FolderId::RoamingAppData)), base + "/config");
    EXPECT_EQ(Show(GetFolderPath(FolderId::ProgramData)), base + "/etc");
    EXPECT_EQ(Show(GetFolderPath(FolderId::CommonProgramFiles)), base + "/share");
    EXPECT_EQ(Show(GetSdkBinPath(u"x.so")), base + "/share/Quandrel/TevDesktopSDK/bin/x.so");
}

TEST_F(XdgFolders, UnsetOrRelativeVariablesFallBackToTheStandardPlaces) {
    const std::string home = scratch_.Path().string();
    ScopedEnvironment homeVariable("HOME", home);
    // A relative value is treated like an unset one, so the answer comes from HOME, which points
    // at the scratch folder to make the expected path known.
    ScopedEnvironment data("XDG_DATA_HOME", "relative");
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", "");
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(Show(GetFolderPath(FolderId::LocalAppData)), home + "/.local/share");
    EXPECT_EQ(Show(GetFolderPath(FolderId::RoamingAppData)), home + "/.config");
    EXPECT_EQ(Show(GetFolderPath(FolderId::ProgramData)), "/etc/xdg");
    EXPECT_EQ(Show(GetFolderPath(FolderId::CommonProgramFiles)), "/usr/local/share");
}

TEST_F(XdgFolders, CreationMakesTheWholeChainOnlyWhenAsked) {
    const std::filesystem::path target = scratch_.Path() / "x" / "y" / "z";
    ScopedEnvironment data("XDG_DATA_HOME", target.string());
    // The same path is returned with and without creation; the flag decides only whether x, y and
    // z appear on disk.
    EXPECT_EQ(Show(GetFolderPath(FolderId::LocalAppData, false)), target.string());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(Show(GetFolderPath(FolderId::LocalAppData, true)), target.string());
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(Show(GetFolderPath(FolderId::LocalAppData, true)), target.string()) << "an existing folder is fine";
}

TEST(FolderCreation, MakesEveryMissingFolderOfTheChain) {
    ScratchFolder scratch;
    const std::filesystem::path target = scratch.Path() / "one" / "two" / "three";
    EXPECT_TRUE(platform::CreateFolderTree(Native(target)));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(platform::CreateFolderTree(Native(target)));
    // A regular file stands where a parent folder is needed, so nothing can be made below it and
    // the call must report failure.
    scratch.Touch("file");
    EXPECT_FALSE(platform::CreateFolderTree(Native(scratch.Path() / "file" / "below")));
}

}  // namespace

}  // namespace tev
