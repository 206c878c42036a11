#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileVersion.h"
#include "platform/HeldFile.h"
#include "platform/Module.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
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
    EXPECT_EQ(!error, !OnWindows()) << "replacing the held file: " << error.message();
    if (OnWindows()) {
        EXPECT_FALSE(std::ofstream(path, std::ios::app).is_open()) << "the held file opened for writing";
        EXPECT_FALSE(fs::remove(path, error)) << "the held file was deleted";
    }
    EXPECT_EQ(platform::ReadEmbeddedFileVersion(held.HeldPath()), kFixtureAVersion);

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

TEST(HeldFile, OnlyExistingFilesAreHeld) {
    ScratchFolder folder;
    for (const fs::path& path : {folder.Path() / "missing", folder.Path()}) {
        platform::HeldFile held(path.u16string());
        EXPECT_FALSE(held.IsHeld()) << path.string();
        EXPECT_EQ(platform::LoadHeldModule(held), nullptr) << path.string();
    }
}

}  // namespace

}  // namespace tev
