/*
 * Exercises a caller object that loads a shared library by path and calls its C functions by name,
 * from the first load to the last unload. The FunctionCaller fixture sets up a new logger before
 * each test, and the tests read its DEBUG lines as evidence of loads and unloads and its ERROR
 * lines as evidence of failures. Small library doubles supply functions with known results, so a
 * returned number shows which code was reached. The last group overlaps calls with unloads and
 * follows them through a progress number that the slow double writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "loader/LibraryCFunctionCaller.h"
#include "platform/Module.h"
#include "support/LogCapture.h"
#include "support/NamedPipe.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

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
    // The order matters: old singletons are destroyed first so that kGetOrCreate builds a new
    // logger, and the tevdebug file and the temporary folder override are in place before it is
    // built. The override object lives only until SetUp returns.
    void SetUp() override {
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        folder_.Touch("tevdebug");
        TemporaryFolderOverride temp(folder_.Path());
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(LogCapture::Callback());
    }
    // Runs before the members are destroyed, so the logger is gone while capture_ and folder_
    // still exist.
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    // Returns a copy of the lines captured so far. Lines logged later need another call, which is
    // why tests ask again after each step.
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
        // The current folder is changed for the load alone and holds no such library, so success
        // shows that the relative path was joined to another folder.
        ScopedCurrentDirectory inside(elsewhere.Path());
        result = caller.Load(RelativeDoublePath("TestSdkRefuses").c_str());
    }
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(caller.IsLoaded());
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 12);
    EXPECT_EQ(std::filesystem::path(caller.GetPath()), SdkDoublePath("TestSdkRefuses"));
    ASSERT_EQ(LinesAt(kLogDebug).size(), 1u);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the message begins with this prefix. The other tests use the same form.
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
    // For a planted file C:\t\x.dll the drive-relative name is C:x.dll and the root-relative name
    // is \t\x.dll. The assertion above makes sure that the path has the drive form these cuts rely
    // on.
    const std::string driveRelative = planted.substr(0, 2) + fileName;
    const std::string rootRelative = planted.substr(2);
    ScopedCurrentDirectory inside(elsewhere.Path());
    for (const std::string& name : {driveRelative, rootRelative}) {
        // Each name gets its own caller, so the path remembered from one failed load cannot
        // influence the next.
        LibraryCFunctionCaller caller;
        EXPECT_EQ(caller.Load(name.c_str()), 1) << name;
        EXPECT_FALSE(caller.IsLoaded()) << name;
        EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 0) << name;
    }
    const auto errors = LinesAt(kLogError);
    ASSERT_FALSE(errors.empty());
    // The first error belongs to the drive-relative name, which is tried first, and it quotes the
    // name as it was given. The failed calls add error lines of their own, so the total is not
    // checked.
    EXPECT_EQ(errors[0].message.rfind("LibraryCFunctionCaller: Failed to load TEV SDK library from " + driveRelative +
                                          ". Error code: 126 (0x7e) - ",
                                      0),
              0u)
        << errors[0].message;

    // A root-relative name is a name under this library's folder.
    LibraryCFunctionCaller caller;
    // The load fails as it did in the loop, but the caller still remembers the full path it tried,
    // and GetPath shows how the name was resolved.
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
    // Some text describing the error must follow the prefix; its wording depends on the system and
    // is not compared.
    EXPECT_GT(errors[0].message.size(), prefix.size());

    // Repeating the path returns 0 and logs nothing, although the library is still missing: 0 here
    // means that the path has not changed, so it is no proof of a loaded library. Unload forgets
    // the path, and the next Load tries and reports again.
    EXPECT_EQ(caller.Load(missing.c_str()), 0);
    EXPECT_EQ(LinesAt(kLogError).size(), 1u);
    caller.Unload();
    EXPECT_EQ(caller.Load(missing.c_str()), 1);
    EXPECT_EQ(LinesAt(kLogError).size(), 2u);
}

// The loader's own open of a named pipe waits for a writer: the file is refused before it
// gets there, with the reason in the ERROR line.
TEST_F(FunctionCaller, ANamedPipeOfTheLibrarysNameIsRefusedWithoutWaiting) {
    const std::filesystem::path pipe = folder_.Path() / SharedLibraryFileName("PipeSdk");
    const std::string failure = testing_support::MakeNamedPipe(pipe);
    if (!failure.empty()) GTEST_SKIP() << failure;
    // The watch has to exist before the load starts, so that it can notice a reader waiting on the
    // pipe during it.
    const testing_support::NamedPipeWatch watch({pipe});
    LibraryCFunctionCaller caller;
    EXPECT_EQ(caller.Load(pipe.string().c_str()), 1);
    EXPECT_FALSE(caller.IsLoaded());
    EXPECT_FALSE(watch.SawAReaderWait()) << "the load waited for a writer of the pipe";
    const auto errors = LinesAt(kLogError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "LibraryCFunctionCaller: Failed to load TEV SDK library from " + pipe.string() +
                                     ". Error code: 126 (0x7e) - " + pipe.string() + ": not a regular file");
}

TEST_F(FunctionCaller, LoadingTheSamePathAgainKeepsTheLibrary) {
    LibraryCFunctionCaller caller;
    const std::string path = SdkDoublePath("TestSdkRefuses").string();
    ASSERT_EQ(caller.Load(path.c_str()), 0);
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 12);
    EXPECT_EQ(caller.Load(path.c_str()), 0);
    // The relative form resolves to the full path already loaded, so it counts as the same path
    // and the library stays. One DEBUG line for three loads confirms it.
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
    // The three lines are the first load, its unload and the second load, in that order, so index
    // 1 is the unload.
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[1].message.rfind("LibraryCFunctionCaller: Unloading ", 0), 0u);
    EXPECT_NE(debug[1].message.find(" " + std::filesystem::path(first).string()), std::string::npos);
    EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 0) << "a name of the first library";
}

TEST_F(FunctionCaller, UnreachableFunctionsGiveZeroAndAnErrorEachTime) {
    LibraryCFunctionCaller empty;
    // A call that cannot be made returns the zero of its result type: 0, a null pointer or false.
    EXPECT_EQ(empty.Call<std::int32_t>("idsdk_init", 1), 0);
    EXPECT_EQ(empty.Call<const char*>("idsdk_get_token"), nullptr);
    EXPECT_FALSE(empty.Call<bool>("idsdk_get_boolean"));

    LibraryCFunctionCaller caller;
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkRefuses").string().c_str()), 0);
    EXPECT_EQ(caller.Call<std::int32_t>("NotExported_TestSdkRefuses"), 0);
    EXPECT_EQ(caller.Call<std::int32_t>("NotExported_TestSdkRefuses"), 0);
    // Differs from the exported name only in case and must not be found. A void call has no result
    // to inspect, so only its error line shows the failure.
    caller.Call<void>("initialize_testsdkrefuses");
    std::size_t notFound = 0;
    for (const auto& line : LinesAt(kLogError)) notFound += line.message.find(" not found") != std::string::npos;
    // Three errors come from the empty caller, two from the repeated missing name and one from the
    // lower-case name. The repeat counts because failed lookups, unlike failed loads, are reported
    // each time.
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
    // Removes the logger that SetUp created, so the caller has to work without one.
    SingletonManager::GetManager(SingletonAccess::kDestroy);
    {
        // The inner block ends the caller's life before the checks, so its destructor is covered
        // by them too.
        LibraryCFunctionCaller caller;
        EXPECT_EQ(caller.Load((folder_.Path() / "missing").string().c_str()), 1);
        EXPECT_EQ(caller.Call<std::int32_t>("x"), 0);
    }
    EXPECT_EQ(Logger::GetLogger(SingletonAccess::kGetExisting), nullptr) << "the caller must not create the logger";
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
                // Each thread has finished a Load of its own before it calls, and all of them use
                // the same path, so the library must be there every time. A 0 instead of 12 would
                // mean that a call found it missing or half replaced. Over 8 threads this makes
                // 2400 rounds.
                if (caller.Call<std::int32_t>(kRefusesInitialize) != 12) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// Windows looks for a library's imports in the current folder unless told to look beside it.
TEST_F(FunctionCaller, ALibrarysImportsComeFromItsOwnFolderNotTheCurrentOne) {
    if (!testing_support::OnWindows()) GTEST_SKIP() << "only Windows searches the current folder for imports";
    const std::filesystem::path planted = SdkDoublePath("TestSdkHelper", "planted");
    ASSERT_TRUE(std::filesystem::exists(planted));
    const auto previous = std::filesystem::current_path();
    // A second helper lies in what is now the current folder. The importer's answer tells which
    // helper it was bound to: 1 stands for the one beside the importer.
    std::filesystem::current_path(planted.parent_path());
    LibraryCFunctionCaller caller;
    const std::int32_t loaded = caller.Load(SdkDoublePath("TestSdkImporter", "importer").string().c_str());
    const int which = caller.Call<int>("TestSdkImporter_Which");
    caller.Unload();
    // The old folder is restored before the assertions, because a failing ASSERT leaves the test
    // at once and later tests would then run in the planted folder.
    std::filesystem::current_path(previous);
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(which, 1) << "the helper in the current folder was loaded";
}

// --- unloading while calls run ---

const char kSlowSleep[] = "TestSdkSlow_Sleep";
// Calls a function it is given, passing on the context and an address inside the library, and then
// returns 7.
const char kSlowCallBack[] = "TestSdkSlow_CallBack";
// Serves both as the length of a slow call and as the longest time WaitUntilStarted waits for one
// to begin.
constexpr int kCallMilliseconds = 300;

// The library writes this number through a plain int pointer on another thread. atomic_ref makes
// the read atomic while the variable stays an int whose address can be handed over.
int Progress(int& progress) { return std::atomic_ref<int>(progress).load(); }

// The slow call sets its progress to 1 when it starts and to 2 just before it returns.
void WaitUntilStarted(int& progress) {
    // The time limit keeps a call that never starts from hanging the test. Running out of time is
    // not reported, so where it matters the progress has to be checked afterwards.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallMilliseconds);
    while (Progress(progress) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct UnloadDuringCallCase {
    const char* name;
    bool loadAnotherPath;  // else Unload
};

TEST_F(FunctionCaller, UnloadingWaitsUntilCallsInFlightHaveLeft) {
    const UnloadDuringCallCase cases[] = {{"Unload", false}, {"Load of another path", true}};
    for (const UnloadDuringCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryCFunctionCaller caller;
        ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkSlow").string().c_str()), 0);
        int progress = 0;
        int result = 0;
        std::thread call([&] { result = caller.Call<int>(kSlowSleep, kCallMilliseconds, &progress); });
        WaitUntilStarted(progress);
        ASSERT_EQ(Progress(progress), 1) << "the call did not start";
        // A pause of 50 of the call's 300 milliseconds: the call is well under way, with time
        // left, when the unload begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (c.loadAnotherPath) {
            EXPECT_EQ(caller.Load(SdkDoublePath("TestSdkRefuses").string().c_str()), 0);
            EXPECT_EQ(caller.Call<std::int32_t>(kRefusesInitialize), 12);
        } else {
            caller.Unload();
        }
        // Read before the join, so it is the unload or the second load that must have waited. A
        // value of 1 would mean that it returned while the call was still inside the library.
        EXPECT_EQ(Progress(progress), 2) << "the library went while its call ran";
        call.join();
        // The slow function returns the number of milliseconds it was given, so the result also
        // shows that the call finished normally.
        EXPECT_EQ(result, kCallMilliseconds);
    }
}

TEST_F(FunctionCaller, LongCallsDoNotWaitForEachOther) {
    LibraryCFunctionCaller caller;
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkSlow").string().c_str()), 0);
    int progress[2] = {0, 0};
    std::thread first([&] { caller.Call<int>(kSlowSleep, kCallMilliseconds, &progress[0]); });
    WaitUntilStarted(progress[0]);
    // The second call starts while the first one runs, not after it.
    int started = 0;
    std::thread second([&] {
        caller.Call<int>(kSlowSleep, 0, &progress[1]);
        // The second call sleeps for 0 milliseconds and then looks at the first. It sees 1 if the
        // first is still running, but 2 if the second had to wait its turn. The value is checked
        // after both joins.
        started = Progress(progress[0]);
    });
    second.join();
    first.join();
    EXPECT_EQ(started, 1);
}

struct CallBackContext {
    LibraryCFunctionCaller* caller = nullptr;
    const void* insideLibrary = nullptr;
    // Starts as true, and insideLibrary as null, so that the checks fail if the callback never
    // runs.
    bool loadedAfterUnload = true;
    std::u16string fileDuringCall;
};

// Runs on the thread that is inside the library's call. It unloads first and only then records the
// state: the caller must already report nothing loaded, while the module must still be mapped,
// because this function returns into its code.
void UnloadFromInside(void* context, const void* insideLibrary) {
    auto& c = *static_cast<CallBackContext*>(context);
    c.insideLibrary = insideLibrary;
    c.caller->Unload();
    c.loadedAfterUnload = c.caller->IsLoaded();
    c.fileDuringCall = platform::ModuleFilePathContaining(insideLibrary);
}

// The thread cannot wait for its own call: the caller lets the library go at once, and the
// library is freed when the call has left it.
TEST_F(FunctionCaller, AnUnloadFromInsideACallReturnsAndTheLibraryGoesWhenTheCallLeaves) {
    LibraryCFunctionCaller caller;
    ASSERT_EQ(caller.Load(SdkDoublePath("TestSdkSlow").string().c_str()), 0);
    CallBackContext context;
    context.caller = &caller;
    using Callback = void (*)(void*, const void*);
    // The result 7 has to come back through the library's own code after the unload, which works
    // only if the library outlives the call.
    EXPECT_EQ(caller.Call<int>(kSlowCallBack, static_cast<Callback>(&UnloadFromInside), static_cast<void*>(&context)),
              7);
    EXPECT_FALSE(context.loadedAfterUnload);
    EXPECT_TRUE(caller.GetPath().empty());
    EXPECT_FALSE(context.fileDuringCall.empty()) << "freed while its call ran";
    ASSERT_NE(context.insideLibrary, nullptr);
    // The address serves only as a lookup key. No module may cover it any more, now that the call
    // has left.
    EXPECT_TRUE(platform::ModuleFilePathContaining(context.insideLibrary).empty()) << "still loaded";
    std::size_t unloading = 0;
    for (const auto& line : LinesAt(kLogDebug))
        unloading += line.message.rfind("LibraryCFunctionCaller: Unloading ", 0) == 0;
    // The unload requested by the callback is logged once; the later release, when the call
    // leaves, must not add a second line.
    EXPECT_EQ(unloading, 1u);
    EXPECT_EQ(caller.Load(SdkDoublePath("TestSdkSlow").string().c_str()), 0) << "the caller can load again";
    // The cast passes a null int pointer rather than a nullptr_t. A sleep of 0 milliseconds
    // returns 0, and the assertion on Load before it shows that the library is back.
    EXPECT_EQ(caller.Call<int>(kSlowSleep, 0, static_cast<int*>(nullptr)), 0);
}

}  // namespace

}  // namespace tev
