#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using testing_support::LogCapture;
using testing_support::ScratchFolder;
using testing_support::TemporaryFolderOverride;

TEST(LogLevels, NamesByLevel) {
    const std::vector<std::pair<int, const char*>> cases = {{0, ""},     {1, "FATAL"},   {2, "ERROR"},
                                                            {3, "WARN"}, {4, "INFO"},    {5, "DEBUG"},
                                                            {6, "DEV"},  {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& [level, name] : cases) EXPECT_STREQ(LogLevelName(level), name) << level;
}

TEST(LogLevels, ChoiceFromDebuggerAndMarkers) {
    struct Case {
        bool debugger, dev, debug;
        int level;
    };
    for (const Case& c : {Case{false, false, false, 4}, Case{false, false, true, 5}, Case{false, true, false, 6},
                          Case{false, true, true, 6}, Case{true, false, false, 6}, Case{true, false, true, 6}})
        EXPECT_EQ(ChooseLogLevel(c.debugger, c.dev, c.debug), c.level) << c.debugger << c.dev << c.debug;
}

TEST(LogLine, HasTheDecoratedFormat) {
    platform::LocalTimestamp time;
    time.year = 2024;
    time.month = 2;
    time.day = 29;
    time.hour = 9;
    time.minute = 5;
    time.second = 3;
    time.microsecond = 7;
    time.utcOffsetMinutes = 60;
    EXPECT_EQ(FormatLogLine(kLogError, time, "host", 42, 7, "went wrong"),
              "ERROR | 2024-02-29T09:05:03.7+0100 | exe: host | pid:42 | tid:7 | went wrong\r\n");
    time.microsecond = 999999;
    time.utcOffsetMinutes = -330;
    EXPECT_EQ(FormatLogLine(-1, time, "x", 1, 2, "m"),
              "UNKNOWN | 2024-02-29T09:05:03.999999-0530 | exe: x | pid:1 | tid:2 | m\r\n");
}

TEST(LogLine, ExecutableNameLosesFolderAndExtension) {
    const std::u16string sep(1, platform::kPathSeparator);
    EXPECT_EQ(ExecutableBaseName(sep + u"apps" + sep + u"host.exe"), "host");
    EXPECT_EQ(ExecutableBaseName(sep + u"apps" + sep + u"tool"), "tool");
    EXPECT_EQ(ExecutableBaseName(u"my.host.exe"), "my.host");
    EXPECT_EQ(ExecutableBaseName(u""), "");
}

// Each test gets a fresh logger created with its own temporary folder and markers.
class LoggerWithMarkers : public testing::Test {
protected:
    void SetUp() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    Logger* CreateLogger(std::initializer_list<const char*> markers) {
        for (const char* marker : markers) folder_.Touch(marker);
        TemporaryFolderOverride temp(folder_.Path());
        return Logger::GetLogger(SingletonAccess::kGetOrCreate);
    }

    static std::string PrintedBy(Logger* logger, int level, const char* message) {
        testing::internal::CaptureStdout();
        logger->Log(level, "%s", message);
        return testing::internal::GetCapturedStdout();
    }

    ScratchFolder folder_;
};

TEST_F(LoggerWithMarkers, MarkersChooseTheLevel) {
    if (platform::IsDebuggerAttached()) GTEST_SKIP() << "a debugger forces level 6";
    struct Case {
        std::vector<const char*> markers;
        int level;
    };
    for (const Case& c : {Case{{}, 4}, Case{{"tevdebug"}, 5}, Case{{"tevdev"}, 6}, Case{{"tevdebug", "tevdev"}, 6}}) {
        ScratchFolder folder;
        for (const char* marker : c.markers) folder.Touch(marker);
        {
            TemporaryFolderOverride temp(folder.Path());
            EXPECT_EQ(Logger::GetLogger(SingletonAccess::kGetOrCreate)->GetLevel(), c.level) << c.markers.size();
        }
        SingletonManager::GetManager(SingletonAccess::kDestroy);
    }
}

TEST_F(LoggerWithMarkers, AFolderCountsAsAMarker) {
    if (platform::IsDebuggerAttached()) GTEST_SKIP() << "a debugger forces level 6";
    std::filesystem::create_directory(folder_.Path() / "tevdebug");
    EXPECT_EQ(CreateLogger({})->GetLevel(), 5);
}

TEST_F(LoggerWithMarkers, LoggerIsCreatedOnceAndGetExistingCreatesNothing) {
    EXPECT_EQ(Logger::GetLogger(SingletonAccess::kGetExisting), nullptr);
    Logger* logger = CreateLogger({});
    EXPECT_EQ(Logger::GetLogger(SingletonAccess::kGetExisting), logger);
    EXPECT_EQ(logger->GetName(), "Logger");
    EXPECT_EQ(logger->GetPriority(), 1);
}

TEST_F(LoggerWithMarkers, VerbosePrintsDecoratedLinesOnlyAtLevelSix) {
    Logger* logger = CreateLogger({"tevverbose", "tevdev"});
    const std::string printed = PrintedBy(logger, kLogInfo, "hello 1");
    const std::regex line(
        R"(INFO \| \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{1,6}[+-]\d{4} \| exe: tev_unit_tests \| pid:\d+ \| tid:\d+ \| hello 1\r\n)");
    EXPECT_TRUE(std::regex_match(printed, line)) << printed;
    EXPECT_NE(printed.find("| pid:" + std::to_string(platform::CurrentProcessId()) + " |"), std::string::npos);
    EXPECT_EQ(PrintedBy(logger, 7, "never"), "");
    EXPECT_NE(PrintedBy(logger, -1, "odd level").find("UNKNOWN | "), std::string::npos);
}

TEST_F(LoggerWithMarkers, VerboseAloneAtLevelFourPrintsNothing) {
    if (platform::IsDebuggerAttached()) GTEST_SKIP() << "a debugger forces level 6";
    Logger* logger = CreateLogger({"tevverbose"});
    EXPECT_TRUE(logger->IsVerbose());
    EXPECT_EQ(PrintedBy(logger, kLogError, "quiet"), "");
}

TEST_F(LoggerWithMarkers, CallbackGetsTheBareMessageInsteadOfALine) {
    Logger* logger = CreateLogger({"tevverbose", "tevdebug"});
    if (logger->GetLevel() != kLogDebug) GTEST_SKIP() << "a debugger forces level 6";
    LogCapture capture;
    logger->SetCallback(LogCapture::Callback());
    testing::internal::CaptureStdout();
    logger->Log(kLogDev, "not at %s", "this level");
    logger->Log(kLogInfo, "value %d and %s", 42, "text");
    const std::string emptyFormat;
    logger->Log(kLogInfo, emptyFormat.c_str());
    logger->Log(kLogInfo, nullptr);
    logger->Log(-1, "minus one");
    logger->Log(7, "seven");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, kLogInfo);
    EXPECT_EQ(lines[0].message, "value 42 and text");
    EXPECT_EQ(lines[1].level, -1);
    EXPECT_EQ(lines[1].message, "minus one");
}

TEST_F(LoggerWithMarkers, LongMessagesAreNotTruncated) {
    Logger* logger = CreateLogger({});
    LogCapture capture;
    logger->SetCallback(LogCapture::Callback());
    const std::string big(100000, 'x');
    logger->Log(kLogError, "[%s]", big.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].message, "[" + big + "]");
}

}  // namespace

}  // namespace tev
