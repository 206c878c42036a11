// The sender against the test libraries of tests/doubles/, placed in the folders it searches:
// the per-process SDK folder, this library's folder (the test program's) and the SDK's shared
// bin folder. Off Windows the common program files folder is a scratch folder (XDG_DATA_DIRS);
// Wine cannot redirect it per process, so there the SDK folders are the prefix's own, and only
// per-process names are placed in shared places.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "json/AccessTokenMask.h"
#include "loader/LibraryMessageSender.h"
#include "platform/Process.h"
#include "support/LibraryCopies.h"
#include "support/LogCapture.h"
#include "support/NamedPipe.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
#include "support/TrustedRoot.h"
#include "support/UnixUsers.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

namespace fs = std::filesystem;
using testing_support::LibraryCopies;
using testing_support::SdkDoublePath;
using testing_support::SharedLibraryFileName;

constexpr std::uint64_t Version(std::uint64_t major, std::uint64_t minor, std::uint64_t build, std::uint64_t revision) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

std::string Show(const fs::path& path) { return Utf16ToUtf8(path.u16string()); }

std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A logger at DEV level that records its lines, a temporary folder for the test libraries'
// call logs, and the per-process SDK folder, emptied before and removed after the test.
class SenderFixture : public testing::Test {
protected:
    void SetUp() override {
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        temp_.Touch("tevdev");
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(testing_support::LogCapture::Callback());
        std::error_code ignored;
        fs::remove_all(perProcessFolder_, ignored);
    }
    void TearDown() override {
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        std::error_code ignored;
        fs::remove_all(perProcessFolder_, ignored);
    }

    // The calls that the test library of that base makes from now on are recorded here.
    fs::path StartCallLog(const std::string& base) const {
        const fs::path log = temp_.Path() / (base + ".calls");
        std::ofstream(log).close();
        return log;
    }

    std::vector<std::string> Lines(std::int32_t level) const {
        std::vector<std::string> lines;
        for (const auto& line : capture_.Lines())
            if (line.level == level) lines.push_back(line.message);
        return lines;
    }

    // Off Windows the SDK's folders lie in common_; on Windows the variable means nothing.
    testing_support::ScratchFolder common_;
    testing_support::ScopedEnvironment dataDirs_{"XDG_DATA_DIRS", common_.Path().string()};
    testing_support::ScratchFolder temp_;
    testing_support::TemporaryFolderOverride tempOverride_{temp_.Path()};
    testing_support::LogCapture capture_;
    const fs::path sharedBinFolder_ = GetSdkBinPath();
    const fs::path perProcessFolder_ =
        GetSdkBinPath() + u"_" + Utf8ToUtf16(std::to_string(platform::CurrentProcessId()));
    const fs::path thisLibraryFolder_ = GetParentPath(GetFolderPath(FolderId::ThisLibrary));
    LibraryCopies copies_;
};

// --- export names ---

struct BaseNameCase {
    std::u16string fileName;
    std::string base;
};

TEST(SdkLibraryBaseName, DropsFolderExtensionAndALeadingLowerCaseLib) {
    const BaseNameCase cases[] = {
        {u"QndlIdentitySDK.dll", "QndlIdentitySDK"},
        {u"libfoo.dll", "foo"},
        {u"libfoo.so", "foo"},
        {u"mylib.dll", "mylib"},
        {u"LibFoo.dll", "LibFoo"},
        {u"foo", "foo"},
        {JoinPath(u"libdir", u"libbar.so"), "bar"},
    };
    for (const BaseNameCase& c : cases) EXPECT_EQ(SdkLibraryBaseName(c.fileName), c.base) << Utf16ToUtf8(c.fileName);
}

// --- the folder to load from ---

enum class Copy { kNone, kUnversioned, kVersionA, kVersionB, kNamedPipe };

struct FolderCase {
    Copy perProcess;
    Copy thisLibrary;
    bool perProcessWins;
};

// A is 1.2.3.4 and B 65535.0.7.65534: the version decides, the priority only between equals.
const FolderCase kFolderCases[] = {
    {Copy::kNone, Copy::kNone, false},
    {Copy::kNone, Copy::kVersionA, false},
    {Copy::kVersionA, Copy::kNone, true},
    {Copy::kVersionB, Copy::kVersionA, true},
    {Copy::kVersionA, Copy::kVersionB, false},
    {Copy::kVersionA, Copy::kVersionA, true},
    {Copy::kUnversioned, Copy::kVersionA, false},
    {Copy::kUnversioned, Copy::kUnversioned, true},
    // A pipe is no copy, whatever its priority: the library of no version is taken.
    {Copy::kNamedPipe, Copy::kUnversioned, false},
};

class FindLibraryDirectoryWith : public SenderFixture, public testing::WithParamInterface<FolderCase> {
protected:
    void Place(Copy copy, const fs::path& folder) {
        const fs::path bin = testing_support::TestProgramFolder();
        std::string failure;
        switch (copy) {
            case Copy::kNone:
                return;
            case Copy::kUnversioned:
                failure = copies_.Place(bin / TEV_UNVERSIONED_FIXTURE, folder, fileName_, 0);
                break;
            case Copy::kVersionA:
                failure = copies_.Place(bin / TEV_VERSION_FIXTURE_A, folder, fileName_, Version(1, 2, 3, 4));
                break;
            case Copy::kVersionB:
                failure = copies_.Place(bin / TEV_VERSION_FIXTURE_B, folder, fileName_, Version(65535, 0, 7, 65534));
                break;
            case Copy::kNamedPipe:
                fs::create_directories(folder);
                pipe_ = folder / fileName_;
                if (const std::string why = testing_support::MakeNamedPipe(pipe_); !why.empty()) GTEST_SKIP() << why;
                return;
        }
        ASSERT_EQ(failure, "");
    }
    void TearDown() override {
        if (!pipe_.empty()) fs::remove(pipe_);
        SenderFixture::TearDown();
    }

    // This library's folder is shared by the test processes that run at once: a name of this
    // process's own keeps them apart.
    const std::string fileName_ = SharedLibraryFileName("SenderProbe" + std::to_string(platform::CurrentProcessId()));
    fs::path pipe_;
};

TEST_P(FindLibraryDirectoryWith, PicksTheNewestCopyThenTheHigherPriority) {
    const FolderCase& c = GetParam();
    Place(c.perProcess, perProcessFolder_);
    if (IsSkipped()) return;
    Place(c.thisLibrary, thisLibraryFolder_);
    LibraryMessageSender sender(Utf8ToUtf16(fileName_));
    const fs::path expected = c.perProcessWins ? perProcessFolder_ : thisLibraryFolder_;
    const std::u16string found = sender.FindLibraryDirectory();
    EXPECT_EQ(ComparePaths(found, expected.u16string()), 0) << Show(found) << " instead of " << Show(expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, FindLibraryDirectoryWith, testing::ValuesIn(kFolderCases));

// --- sending ---

enum class Placed { kNothing, kDouble, kNotALibrary };

// The platform's own code, for a file that is no library (Windows and POSIX loaders differ).
constexpr std::uint32_t kPlatformsCode = 0xFFFFFFFF;
constexpr std::uint32_t kProcedureNotFound = 127;

struct SendCase {
    const char* base;
    Placed placed;          // in the per-process folder
    std::uint64_t version;  // of the placed double
    std::int64_t replyCode;
    std::uint32_t result;
    bool answers;             // ProcessMessage is reached
    std::uint32_t loadError;  // the code of the ERROR line that names the file; 0 for none
};

const SendCase kSendCases[] = {
    {"TestSdkAnswers", Placed::kDouble, Version(1, 2, 0, 0), 42, 42, true, 0},
    {"TestSdkAnswers", Placed::kDouble, Version(1, 2, 0, 0), 0, 0, true, 0},
    {"TestSdkAnswers", Placed::kDouble, Version(1, 2, 0, 0), -3, static_cast<std::uint32_t>(-3), true, 0},
    {"TestSdkNoReturnCode", Placed::kDouble, Version(1, 0, 0, 1), 42, 2, true, 0},
    {"TestSdkRefuses", Placed::kDouble, Version(1, 0, 0, 2), 42, 12, false, 0},
    {"TestSdkNotReady", Placed::kDouble, Version(1, 0, 0, 4), 42, 8, false, kProcedureNotFound},
    {"TestSdkNoProcessMessage", Placed::kDouble, Version(1, 0, 0, 3), 42, 1, false, kProcedureNotFound},
    {"TestSdkNotALibrary", Placed::kNotALibrary, 0, 42, 1, false, kPlatformsCode},
    {"TestSdkNowhere", Placed::kNothing, 0, 42, 1, false, 0},
};

class SendTo : public SenderFixture, public testing::WithParamInterface<SendCase> {};

// Two sends: a library that failed or refused is not loaded, initialised or finalized again.
TEST_P(SendTo, AnswersItsCodeAndPairsEachInitializeWithAFinalize) {
    const SendCase& c = GetParam();
    const std::string fileName = SharedLibraryFileName(c.base);
    if (c.placed == Placed::kDouble) {
        ASSERT_EQ(copies_.Place(SdkDoublePath(c.base), perProcessFolder_, fileName, c.version), "");
    } else if (c.placed == Placed::kNotALibrary) {
        fs::create_directories(perProcessFolder_);
        std::ofstream(perProcessFolder_ / fileName) << "not a library\n";
    }
    const fs::path callLog = StartCallLog(c.base);
    JsonValue request;
    request["reply_code"] = JsonValue(static_cast<double>(c.replyCode));
    {
        LibraryMessageSender sender(Utf8ToUtf16(fileName));
        for (int round = 0; round < 2; ++round) {
            JsonValue response;
            EXPECT_EQ(sender.Send("Ping", request, response), c.result) << "send " << round;
            EXPECT_EQ(response.Get("message").GetString(), c.answers ? "Ping" : "");
            EXPECT_EQ(response.Get("request").Get("reply_code").AsInt64(), c.answers ? c.replyCode : 0);
        }
        const fs::path loadedFrom = sender.LoadedFrom();
        if (c.answers) {
            EXPECT_EQ(ComparePaths(loadedFrom.u16string(), perProcessFolder_.u16string()), 0) << Show(loadedFrom);
        } else {
            EXPECT_TRUE(loadedFrom.empty()) << Show(loadedFrom);
        }
    }

    const bool initialised = c.placed == Placed::kDouble;
    std::vector<std::string> calls;
    if (initialised) calls.push_back("InitializeEx ");
    if (c.answers)
        calls.insert(calls.end(), {"ProcessMessage Ping", "FreeMessage", "ProcessMessage Ping", "FreeMessage"});
    if (initialised) calls.push_back("Finalize");
    EXPECT_EQ(ReadLines(callLog), calls);

    const std::vector<std::string> errors = Lines(kLogError);
    if (c.loadError != 0) {
        ASSERT_EQ(errors.size(), 1u);
        std::string prefix =
            "Failed to load TEV SDK library from " + Show(perProcessFolder_ / fileName) + ". Error code: ";
        if (c.loadError != kPlatformsCode) prefix += std::to_string(c.loadError) + " ";
        EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        const std::size_t reason = errors[0].find(" - ");
        ASSERT_NE(reason, std::string::npos) << errors[0];
        EXPECT_GT(errors[0].size(), reason + 3) << "the reason is missing: " << errors[0];
    } else {
        EXPECT_EQ(errors, std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, SendTo, testing::ValuesIn(kSendCases));

struct ReturnCodeCase {
    const char* name;
    JsonValue replyCode;
    std::uint32_t result;
};

using SendReads = SenderFixture;

// Only a number is a result: anything else would otherwise read as 0, success.
TEST_F(SendReads, TheReturnCodeTruncatedToThe32BitRangeOr2WhenItIsNoNumber) {
    const std::string fileName = SharedLibraryFileName("TestSdkAnswers");
    ASSERT_EQ(copies_.Place(SdkDoublePath("TestSdkAnswers"), perProcessFolder_, fileName, Version(1, 2, 0, 0)), "");
    const ReturnCodeCase cases[] = {
        {"fraction", JsonValue(2.9), 2},
        {"negative fraction", JsonValue(-2.9), static_cast<std::uint32_t>(-2)},
        {"above the range", JsonValue(4294967296.0), 0x7FFFFFFF},
        {"below the range", JsonValue(-1e12), 0x80000000},
        {"text", JsonValue("0"), 2},
        {"boolean", JsonValue(false), 2},
        {"null", JsonValue(), 2},
    };
    LibraryMessageSender sender(Utf8ToUtf16(fileName));
    for (const ReturnCodeCase& c : cases) {
        JsonValue request;
        request["reply_code"] = c.replyCode;
        JsonValue response;
        EXPECT_EQ(sender.Send("Ping", request, response), c.result) << c.name;
        EXPECT_TRUE(response.HasMember("_returnCode")) << c.name;
    }
}

using SendLogs = SenderFixture;

TEST_F(SendLogs, RequestAndAnswerAtDevWithTheAccessTokenMasked) {
    const std::string fileName = SharedLibraryFileName("TestSdkAnswers");
    ASSERT_EQ(copies_.Place(SdkDoublePath("TestSdkAnswers"), perProcessFolder_, fileName, Version(1, 2, 0, 0)), "");
    const std::string token = "tok-3f9c-secret";
    JsonValue request;
    request["access_token"] = JsonValue(token.c_str());
    request["reply_code"] = JsonValue(5.0);
    LibraryMessageSender sender(Utf8ToUtf16(fileName));
    JsonValue response;
    EXPECT_EQ(sender.Send("GetToken", request, response), 5u);
    // Only the log lines are masked: the answer keeps what the library said.
    EXPECT_EQ(response.Get("request").Get("access_token").GetString(), token);

    std::vector<std::string> sendLines;
    for (const std::string& line : Lines(kLogDev))
        if (line.rfind("CallProcessMessage: GetToken, ", 0) == 0) sendLines.push_back(line);
    ASSERT_EQ(sendLines.size(), 2u);
    EXPECT_EQ(sendLines[0], "CallProcessMessage: GetToken, data: " + MaskAccessTokens(request.ToString().Text()));
    EXPECT_EQ(sendLines[1].rfind("CallProcessMessage: GetToken, result: {", 0), 0u) << sendLines[1];
    for (const std::string& line : sendLines) EXPECT_NE(line.find(kAccessTokenMask), std::string::npos) << line;
    EXPECT_FALSE(capture_.Mentions(token));
}

using ConcurrentSends = SenderFixture;

TEST_F(ConcurrentSends, LoadAndInitialiseTheLibraryOnce) {
    const std::string fileName = SharedLibraryFileName("TestSdkAnswers");
    ASSERT_EQ(copies_.Place(SdkDoublePath("TestSdkAnswers"), perProcessFolder_, fileName, Version(1, 2, 0, 0)), "");
    const fs::path callLog = StartCallLog("TestSdkAnswers");
    LibraryMessageSender sender(Utf8ToUtf16(fileName));
    constexpr int kThreads = 8;
    std::vector<std::uint32_t> results(kThreads, 0xFFFFFFFF);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            JsonValue request;
            request["reply_code"] = JsonValue(static_cast<double>(100 + i));
            JsonValue response;
            results[i] = sender.Send("Ping", request, response);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], static_cast<std::uint32_t>(100 + i));
    const std::vector<std::string> calls = ReadLines(callLog);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "InitializeEx ");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitializeEx "), 1);
}

using SendNeverWaits = SenderFixture;

// A named pipe of the library's name in every place the sender looks, and one in place of the
// signature of a newer shared copy: none is taken for a library, and none is opened in a way
// that waits for a writer.
TEST_F(SendNeverWaits, ForANamedPipeOfTheLibrarysName) {
    const std::string fileName = SharedLibraryFileName("TestSdkPipe" + std::to_string(platform::CurrentProcessId()));
    fs::create_directories(perProcessFolder_);
    const std::vector<fs::path> pipes = {perProcessFolder_ / fileName, thisLibraryFolder_ / fileName,
                                         sharedBinFolder_ / (fileName + ".p7s")};
    ASSERT_EQ(copies_.Place(testing_support::TestProgramFolder() / TEV_VERSION_FIXTURE_A, sharedBinFolder_, fileName,
                            Version(1, 2, 3, 4)),
              "");
    const struct RemovePipes {
        const std::vector<fs::path>& pipes;
        ~RemovePipes() {
            std::error_code ignored;
            for (const fs::path& pipe : pipes) fs::remove(pipe, ignored);
        }
    } removePipes{pipes};
    for (const fs::path& pipe : pipes) {
        if (const std::string why = testing_support::MakeNamedPipe(pipe); !why.empty()) GTEST_SKIP() << why;
    }
    const testing_support::NamedPipeWatch watch(pipes);
    {
        LibraryMessageSender sender(Utf8ToUtf16(fileName));
        EXPECT_EQ(ComparePaths(sender.FindLibraryDirectory(), thisLibraryFolder_.u16string()), 0);
        JsonValue response;
        EXPECT_EQ(sender.Send("Ping", JsonValue(), response), 1u);
        EXPECT_TRUE(sender.LoadedFrom().empty());
    }
    EXPECT_FALSE(watch.SawAReaderWait()) << "a pipe was opened for reading and waited for a writer";
    EXPECT_TRUE(capture_.Contains(kLogError, "Failed to load TEV SDK library from " +
                                                 Show(thisLibraryFolder_ / fileName) + ". Error code: 126 (0x7e) - " +
                                                 Show(thisLibraryFolder_ / fileName) + ": not a regular file"));
}

// --- the SDK's shared bin folder ---

enum class SharedCopy {
    kNone,
    kSameTrusted,
    kNewerTrusted,
    kNewerUnsigned,
    kNewerOtherCompany,
    kOlderTrustedNamedNewer,
    kTrustedWithoutNoteNamedNewer,
    kNewerTrustedSwappedAfterTheCheck,
    kNewerTrustedGroupMayWrite,
    kNewerTrustedOthersMayWrite,
    kNewerTrustedOwnedByAnotherUser,
};

struct SharedCase {
    const char* name;
    bool localNewer;  // the per-process copy is 1.3 instead of 1.2
    bool noLocal;     // no copy in the per-process folder
    SharedCopy shared;
    bool sharedWins;
};

// The folder of the SDK library that was given (the per-process one, or this library's when
// there is no copy) unless the shared copy is newer and signed by the allowed signer.
const SharedCase kSharedCases[] = {
    {"no shared copy", false, false, SharedCopy::kNone, false},
    {"newer and trusted", false, false, SharedCopy::kNewerTrusted, true},
    {"newer and unsigned", false, false, SharedCopy::kNewerUnsigned, false},
    {"newer, other company", false, false, SharedCopy::kNewerOtherCompany, false},
    {"same version and trusted", false, false, SharedCopy::kSameTrusted, false},
    {"older and trusted", true, false, SharedCopy::kSameTrusted, false},
    {"trusted, no local copy", false, true, SharedCopy::kSameTrusted, true},
    // Off Windows a name can say 1.4, but a signed copy's version is the one inside its bytes.
    {"older and trusted, named newer", true, false, SharedCopy::kOlderTrustedNamedNewer, false},
    {"trusted without a version inside, named newer", true, false, SharedCopy::kTrustedWithoutNoteNamedNewer, false},
    // What is loaded is what was checked, whatever is put in its place meanwhile.
    {"newer and trusted, swapped after the check", false, false, SharedCopy::kNewerTrustedSwappedAfterTheCheck, true},
    // Off Windows a held file can be rewritten in place after its check by whoever may write it.
    {"newer and trusted, its group may write it", false, false, SharedCopy::kNewerTrustedGroupMayWrite, false},
    {"newer and trusted, everyone may write it", false, false, SharedCopy::kNewerTrustedOthersMayWrite, false},
    {"newer and trusted, another user's", false, false, SharedCopy::kNewerTrustedOwnedByAnotherUser, false},
};

bool OthersMayChange(SharedCopy copy) {
    return copy == SharedCopy::kNewerTrustedGroupMayWrite || copy == SharedCopy::kNewerTrustedOthersMayWrite ||
           copy == SharedCopy::kNewerTrustedOwnedByAnotherUser;
}

// Puts another file in the shared copy's place once its signature has been checked, as a
// local attacker racing the load would: first by renaming over it, else by deleting it.
struct SwapAfterTheCheck {
    fs::path impostor;
    fs::path target;
    bool tried = false;
    bool swapped = false;
};
SwapAfterTheCheck* swapAfterTheCheck = nullptr;

void TEVSDK_CALL SwappingLogCallback(const char* message, std::int32_t level) {
    testing_support::LogCapture::Callback()(message, level);
    SwapAfterTheCheck* swap = swapAfterTheCheck;
    if (!swap || swap->tried || std::string(message).rfind("Trying the newer trusted copy ", 0) != 0) return;
    swap->tried = true;
    std::error_code error;
    fs::rename(swap->impostor, swap->target, error);
    if (error && fs::remove(swap->target, error) && !error) fs::rename(swap->impostor, swap->target, error);
    swap->swapped = !error;
}

using SharedBinFolder = SenderFixture;

// One test for all cases: on Windows the shared bin folder is one for every test process, and
// only this test places TestSdkShared there.
TEST_F(SharedBinFolder, CopyIsPreferredOnlyWhenNewerAndTrusted) {
    const fs::path signing = testing_support::TestProgramFolder() / "signing";
    ASSERT_TRUE(fs::exists(signing / "complete")) << "signature fixtures are missing";
    ASSERT_EQ(testing_support::TrustRootCertificate(signing / "root.pem", signing / "root.der"), "");
    const std::string fileName = SharedLibraryFileName("TestSdkShared");
    const std::string extension = fileName.substr(fileName.rfind('.'));
    const std::uint64_t older = Version(1, 2, 0, 0);
    const std::uint64_t newer = Version(1, 3, 0, 0);

    for (const SharedCase& c : kSharedCases) {
        SCOPED_TRACE(c.name);
        const testing_support::LogCapture caseLines;  // this case's only
        // Windows names carry no version, and Wine cannot make the link.
        const bool namedNewer =
            c.shared == SharedCopy::kOlderTrustedNamedNewer || c.shared == SharedCopy::kTrustedWithoutNoteNamedNewer;
        if (namedNewer && testing_support::OnWindows()) continue;
        // Windows lets no writer in while the copy is held.
        if (OthersMayChange(c.shared) && testing_support::OnWindows()) continue;
        if (c.shared == SharedCopy::kNewerTrustedOwnedByAnotherUser && !testing_support::RunsAsRoot()) {
            std::cout << "[   SKIP   ] " << c.name << ": giving the copy to another user needs root\n";
            continue;
        }
        LibraryCopies copies;
        if (!c.noLocal) {
            ASSERT_EQ(copies.Place(SdkDoublePath("TestSdkShared", c.localNewer ? "newer" : ""), perProcessFolder_,
                                   fileName, c.localNewer ? newer : older),
                      "");
        }
        std::string failure;
        switch (c.shared) {
            case SharedCopy::kNone:
                break;
            case SharedCopy::kSameTrusted:
                failure = copies.Place(signing / ("shared-allowed" + extension), sharedBinFolder_, fileName, older);
                break;
            case SharedCopy::kNewerTrusted:
                failure =
                    copies.Place(signing / ("shared-newer-allowed" + extension), sharedBinFolder_, fileName, newer);
                break;
            case SharedCopy::kNewerUnsigned:
                failure = copies.Place(SdkDoublePath("TestSdkShared", "newer"), sharedBinFolder_, fileName, newer);
                break;
            case SharedCopy::kNewerOtherCompany:
                failure = copies.Place(signing / ("shared-newer-other" + extension), sharedBinFolder_, fileName, newer);
                break;
            case SharedCopy::kOlderTrustedNamedNewer:
                failure = copies.PlaceUnderVersionedName(signing / ("shared-allowed" + extension), sharedBinFolder_,
                                                         fileName, Version(1, 4, 0, 0));
                break;
            case SharedCopy::kTrustedWithoutNoteNamedNewer:
                failure = copies.PlaceUnderVersionedName(signing / ("shared-unnoted-allowed" + extension),
                                                         sharedBinFolder_, fileName, Version(1, 4, 0, 0));
                break;
            case SharedCopy::kNewerTrustedSwappedAfterTheCheck:
                failure =
                    copies.Place(signing / ("shared-newer-allowed" + extension), sharedBinFolder_, fileName, newer);
                // It answers without "_returnCode", so a load of it shows.
                if (failure.empty())
                    failure = copies.Place(SdkDoublePath("TestSdkShared", "impostor"), sharedBinFolder_,
                                           fileName + ".impostor", newer);
                break;
            case SharedCopy::kNewerTrustedGroupMayWrite:
            case SharedCopy::kNewerTrustedOthersMayWrite:
            case SharedCopy::kNewerTrustedOwnedByAnotherUser:
                failure =
                    copies.Place(signing / ("shared-newer-allowed" + extension), sharedBinFolder_, fileName, newer);
                if (!failure.empty()) break;
                if (c.shared == SharedCopy::kNewerTrustedOwnedByAnotherUser) {
                    failure = testing_support::GiveToUser(sharedBinFolder_ / fileName, 65534);
                } else {
                    fs::permissions(sharedBinFolder_ / fileName,
                                    c.shared == SharedCopy::kNewerTrustedGroupMayWrite ? fs::perms::group_write
                                                                                       : fs::perms::others_write,
                                    fs::perm_options::add);
                }
                break;
        }
        ASSERT_EQ(failure, "");

        SwapAfterTheCheck swap{sharedBinFolder_ / (fileName + ".impostor"), sharedBinFolder_ / fileName};
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetExisting);
        ASSERT_NE(logger, nullptr);
        if (c.shared == SharedCopy::kNewerTrustedSwappedAfterTheCheck) {
            swapAfterTheCheck = &swap;
            logger->SetCallback(&SwappingLogCallback);
        }
        LibraryMessageSender sender(Utf8ToUtf16(fileName));
        JsonValue request;
        request["reply_code"] = JsonValue(7.0);
        JsonValue response;
        EXPECT_EQ(sender.Send("Ping", request, response), 7u);
        swapAfterTheCheck = nullptr;
        logger->SetCallback(testing_support::LogCapture::Callback());
        if (swap.tried) {
            // Off Windows the name can be given to another file; Windows refuses while it is held.
            EXPECT_EQ(swap.swapped, !testing_support::OnWindows());
        }
        const fs::path expected = c.sharedWins ? sharedBinFolder_ : perProcessFolder_;
        const std::u16string loadedFrom = sender.LoadedFrom();
        EXPECT_EQ(ComparePaths(loadedFrom, expected.u16string()), 0)
            << Show(loadedFrom) << " instead of " << Show(expected);
        const std::string refusal = "Not using the shared copy " + Show(sharedBinFolder_ / fileName) +
                                    ": someone besides this user and the administrator may change it";
        EXPECT_EQ(caseLines.Contains(kLogWarn, refusal), OthersMayChange(c.shared));
    }
}

}  // namespace

}  // namespace tev
