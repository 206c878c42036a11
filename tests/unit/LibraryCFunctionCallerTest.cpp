#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "loader/LibraryCFunctionCaller.h"
#include "support/LogCapture.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace {

using testing_support::LogCapture;
using testing_support::OnWindows;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScratchFolder;
using testing_support::SdkDoublePath;
using testing_support::SharedLibraryFileName;
using testing_support::TemporaryFolderOverride;
using testing_support::TestProgramFolder;

using InitializeFunction = std::int32_t();

// The double whose Initialize answers 12, so a call that got through is told apart from the
// zero of a call that did not.
const char kRefusesInitialize[] = "Initialize_TestSdkRefuses";

// In the platform's own form, so that it names the same file as the full path does.
std::string RelativeDoublePath(const std::string& base) {
    return (std::filesystem::path("doubles") / SharedLibraryFileName(base)).string();
}

// A fresh logger at DEBUG level whose lines the test reads.
class FunctionCaller : public testing::Test {
protected:
    void SetUp() override {
        SingletonManager::GetManager(kSingletonDestroy);
        folder_.Touch("tevdebug");
        TemporaryFolderOverride temp(folder_.Path());
        Logger* logger = Logger::GetLogger(kSingletonGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(LogCapture::Callback());
    }
    void TearDown() override { SingletonManager::GetManager(kSingletonDestroy); }

    std::vector<testing_support::CapturedLog> LinesAt(std::int32_t level) const {
        std::vector<testing_support::CapturedLog> lines;
        for (const auto& line : capture_.Lines())
            if (line.level == level) lines.push_back(line);
        return lines;
    }

    ScratchFolder folder_;
    LogCapture capture_;
};

TEST_F(FunctionCaller, RelativePathsAreTakenFromThisLibrarysFolderNotTheCurrentOne) {
    ScratchFolder elsewhere;
    LibraryCFunctionCaller caller;
    std::int32_t result = 0;
    {
        ScopedCurrentDirectory inside(elsewhere.Path());
        result = caller.Load(RelativeDoublePath("TestSdkRefuses").c_str());
    }
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(caller.IsLoaded());
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 12);
    EXPECT_EQ(std::filesystem::path(caller.GetPath()), SdkDoublePath("TestSdkRefuses"));
    ASSERT_EQ(LinesAt(kLogDebug).size(), 1u);
    EXPECT_EQ(LinesAt(kLogDebug)[0].message.rfind("LibraryCFunctionCaller: Successfully load TEV SDK library from ", 0),
              0u);
}

// "C:name" is relative to drive C's current directory and "\name" to the current drive's root:
// neither is a full path, so neither may reach a library planted in the current directory.
TEST_F(FunctionCaller, DriveAndRootRelativeNamesNeverReachTheCurrentDirectory) {
    if (!OnWindows()) GTEST_SKIP() << "drive-relative and root-relative names are Windows path syntax";
    ScratchFolder elsewhere;
    const std::string fileName = SharedLibraryFileName("TestSdkRefuses");
    std::filesystem::copy_file(SdkDoublePath("TestSdkRefuses"), elsewhere.Path() / fileName);
    const std::string planted = (elsewhere.Path() / fileName).string();
    ASSERT_EQ(planted.substr(1, 2), ":\\") << planted;
    const std::string driveRelative = planted.substr(0, 2) + fileName;
    const std::string rootRelative = planted.substr(2);
    ScopedCurrentDirectory inside(elsewhere.Path());
    for (const std::string& name : {driveRelative, rootRelative}) {
        LibraryCFunctionCaller caller;
        EXPECT_EQ(caller.Load(name.c_str()), 1) << name;
        EXPECT_FALSE(caller.IsLoaded()) << name;
        EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 0) << name;
    }
    const auto errors = LinesAt(kLogError);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].message.rfind("LibraryCFunctionCaller: Failed to load TEV SDK library from " + driveRelative +
                                          ". Error code: 126 (0x7e) - ",
                                      0),
              0u)
        << errors[0].message;

    // A root-relative name is a name under this library's folder.
    LibraryCFunctionCaller caller;
    caller.Load(rootRelative.c_str());
    EXPECT_EQ(ComparePaths(caller.GetPath(), JoinPath(TestProgramFolder().u16string(), Utf8ToUtf16(rootRelative))), 0)
        << Utf16ToUtf8(caller.GetPath());
}

TEST_F(FunctionCaller, AFailedLoadIsReportedOnceUntilTheCallerForgetsThePath) {
    LibraryCFunctionCaller caller;
    const std::string missing = (folder_.Path() / SharedLibraryFileName("NoSuchSdk")).string();
    EXPECT_EQ(caller.Load(missing.c_str()), 1);
    auto errors = LinesAt(kLogError);
    ASSERT_EQ(errors.size(), 1u);
    const std::string prefix = "LibraryCFunctionCaller: Failed to load TEV SDK library from " +
                               std::filesystem::path(missing).string() + ". Error code: 126 (0x7e) - ";
    EXPECT_EQ(errors[0].message.rfind(prefix, 0), 0u) << errors[0].message;
    EXPECT_GT(errors[0].message.size(), prefix.size());

    EXPECT_EQ(caller.Load(missing.c_str()), 0);
    EXPECT_EQ(LinesAt(kLogError).size(), 1u);
    caller.Unload();
    EXPECT_EQ(caller.Load(missing.c_str()), 1);
    EXPECT_EQ(LinesAt(kLogError).size(), 2u);
}

TEST_F(FunctionCaller, LoadingTheSamePathAgainKeepsTheLibrary) {
    LibraryCFunctionCaller caller;
    const std::string path = SdkDoublePath("TestSdkRefuses").string();
    ASSERT_EQ(caller.Load(path.c_str()), 0);
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 12);
    EXPECT_EQ(caller.Load(path.c_str()), 0);
    EXPECT_EQ(caller.Load(RelativeDoublePath("TestSdkRefuses").c_str()), 0);
    EXPECT_TRUE(caller.IsLoaded());
    EXPECT_EQ(LinesAt(kLogDebug).size(), 1u) << "neither unloaded nor loaded again";
}

TEST_F(FunctionCaller, ASecondPathReleasesTheFirstLibrary) {
    LibraryCFunctionCaller caller;
    const std::string first = SdkDoublePath("TestSdkRefuses").string();
    ASSERT_EQ(caller.Load(first.c_str()), 0);
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkAnswers").string().c_str()), 0);
    const auto debug = LinesAt(kLogDebug);
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[1].message.rfind("LibraryCFunctionCaller: Unloading ", 0), 0u);
    EXPECT_NE(debug[1].message.find(" " + std::filesystem::path(first).string()), std::string::npos);
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 0) << "a name of the first library";
}

TEST_F(FunctionCaller, UnreachableFunctionsGiveZeroAndAnErrorEachTime) {
    LibraryCFunctionCaller empty;
    EXPECT_EQ(empty.Call<std::int32_t>("idsdk_init", 1), 0);
    EXPECT_EQ(empty.Call<const char*>("idsdk_get_token"), nullptr);
    EXPECT_FALSE(empty.Call<bool>("idsdk_get_boolean"));

    LibraryCFunctionCaller caller;
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkRefuses").string().c_str()), 0);
    EXPECT_EQ(caller.Call<std::int32_t>("NotExported_TestSdkRefuses"), 0);
    EXPECT_EQ(caller.Call<std::int32_t>("NotExported_TestSdkRefuses"), 0);
    caller.Call<void>("initialize_testsdkrefuses");
    std::size_t notFound = 0;
    for (const auto& line : LinesAt(kLogError)) notFound += line.message.find(" not found") != std::string::npos;
    EXPECT_EQ(notFound, 6u);
    EXPECT_TRUE(capture_.Contains(kLogError, "LibraryCFunctionCaller: NotExported_TestSdkRefuses not found"));
}

TEST_F(FunctionCaller, UnloadTwiceDoesNothingTheSecondTime) {
    LibraryCFunctionCaller caller;
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkRefuses").string().c_str()), 0);
    caller.Unload();
    const std::size_t lines = capture_.Lines().size();
    caller.Unload();
    EXPECT_EQ(capture_.Lines().size(), lines);
    EXPECT_FALSE(caller.IsLoaded());
    EXPECT_TRUE(caller.GetPath().empty());
}

TEST_F(FunctionCaller, NothingIsLoggedWithoutALogger) {
    SingletonManager::GetManager(kSingletonDestroy);
    {
        LibraryCFunctionCaller caller;
        EXPECT_EQ(caller.Load((folder_.Path() / "missing").string().c_str()), 1);
        EXPECT_EQ(caller.Call<std::int32_t>("x"), 0);
    }
    EXPECT_EQ(Logger::GetLogger(kSingletonGetExisting), nullptr) << "the caller must not create the logger";
    EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(FunctionCaller, ConcurrentLoadsAndCallsAreSafe) {
    LibraryCFunctionCaller caller;
    const std::string path = SdkDoublePath("TestSdkRefuses").string();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&caller, &path, &wrong] {
            for (int i = 0; i < 300; ++i) {
                caller.Load(path.c_str());
                if (caller.Call<std::int32_t>(kRefusesInitialize) != 12) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
