/*
 * Turns printf-style calls into messages and sends each to at most one place: the host's callback
 * when one is set, otherwise a decorated line on standard output. The free functions fetch the
 * registered logger, drop the message early if it would not be received, and pass it to LogV,
 * which formats it, and on to Write, which picks the destination. Level, verbosity and executable
 * name are fixed when the logger is constructed; the callback can change afterwards and is
 * therefore atomic.
 */
#include "core/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "core/SingletonManager.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

const char kLoggerName[] = "Logger";

namespace {

bool MarkerExists(const std::u16string& folder, const char* marker) {
    if (folder.empty()) return false;
    return platform::PathExists(platform::AppendPathElement(folder, Utf8ToUtf16(marker)));
}

}  // namespace

// The names a host's header gives the levels.
const char* LogLevelName(std::int32_t level) { return TevSDK_LogLevelName(level); }

std::int32_t ChooseLogLevel(bool debuggerAttached, bool devMarker, bool debugMarker) {
    if (debuggerAttached || devMarker) return kLogDev;
    return debugMarker ? kLogDebug : kLogInfo;
}

std::string FormatLogLine(std::int32_t level, const platform::LocalTimestamp& time, const std::string& exeName,
                          std::uint32_t processId, std::uint64_t threadId, const char* message) {
    // The sign is split off first, because dividing a negative offset would put a minus into both
    // parts. With -210 minutes, offset is 210 and the stamp ends in "-0330".
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%lld%c%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, static_cast<long long>(time.microsecond),
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    std::string line = LogLevelName(level);
    line += " | ";
    line += stamp;
    line += " | exe: " + exeName;
    line += " | pid:" + std::to_string(processId);
    line += " | tid:" + std::to_string(threadId);
    line += " | ";
    line += message ? message : "";
    line += "\r\n";
    return line;
}

std::string ExecutableBaseName(const std::u16string& path) {
    return Utf16ToUtf8(ReplaceExtension(platform::FileNamePart(path), std::nullopt));
}

// The marker files are looked up once, here, so adding or removing one has no effect on a logger
// that already exists.
Logger::Logger() {
    const std::u16string temp = platform::TemporaryFolder();
    level_ =
        ChooseLogLevel(platform::IsDebuggerAttached(), MarkerExists(temp, "tevdev"), MarkerExists(temp, "tevdebug"));
    verbose_ = MarkerExists(temp, "tevverbose");
    exeName_ = ExecutableBaseName(platform::HostExecutablePath());
}

// kDestroy is mapped to kGetExisting, so no caller can release the logger through this accessor.
Logger* Logger::GetLogger(SingletonAccess access) {
    return GetRegisteredSingleton<Logger>(
        access == SingletonAccess::kGetOrCreate ? SingletonAccess::kGetOrCreate : SingletonAccess::kGetExisting,
        kLoggerName, kLoggerPriority);
}

void Logger::Log(std::int32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(level, format, arguments);
    va_end(arguments);
}

void Logger::LogV(std::int32_t level, const char* format, va_list arguments) {
    if (!IsReceived(level) || !format || !*format) return;
    va_list measuring;
    // The measuring pass consumes its argument list, so it works on a copy and leaves the original
    // for the pass that writes.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return;
    // The measured length leaves out the terminating null: "abc" measures 3 and needs 4 bytes.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    if (std::vsnprintf(buffer.data(), buffer.size(), format, arguments) >= 0) Write(buffer.data(), level);
}

void LogMessage(std::int32_t level, const char* format, ...) {
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    if (!logger || !logger->IsReceived(level)) return;
    va_list arguments;
    va_start(arguments, format);
    logger->LogV(level, format, arguments);
    va_end(arguments);
}

bool IsLogEnabled(std::int32_t level) {
    const Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    return logger && logger->IsReceived(level);
}

void LogMessageIfLoggerExists(std::int32_t level, const char* format, ...) {
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetExisting);
    if (!logger || !logger->IsReceived(level)) return;
    va_list arguments;
    va_start(arguments, format);
    logger->LogV(level, format, arguments);
    va_end(arguments);
}

void Logger::Write(const char* message, std::int32_t level) {
    // Read once into a local, so a callback cleared by another thread between the test and the
    // call cannot lead to a null call. The host gets the bare message, without the decoration or
    // the level test below.
    if (LogCallback callback = GetCallback()) {
        callback(message, level);
        return;
    }
    if (!IsEnabled(level) || !message || !*message) return;
    // The line is only ever seen on standard output, so it is only built for it.
    if (!verbose_ || level_ != kLogDev) return;
    const std::string line = FormatLogLine(level, platform::CurrentLocalTime(), exeName_, platform::CurrentProcessId(),
                                           platform::CurrentThreadId(), message);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tev
