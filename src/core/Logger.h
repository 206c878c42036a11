#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "TevSDKIdentityWrapper.h"
#include "core/Singleton.h"
#include "platform/LocalTime.h"

#if defined(__MINGW_PRINTF_FORMAT)
#define TEV_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#else
#define TEV_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif

namespace tev {

enum LogLevel : std::int32_t {
    kLogFatal = 1,
    kLogError = 2,
    kLogWarn = 3,
    kLogInfo = 4,
    kLogDebug = 5,
    kLogDev = 6,
};

extern const char kLoggerName[];
constexpr std::int32_t kLoggerPriority = 1;

// "" for 0, "FATAL" to "DEV" for 1 to 6, "UNKNOWN" for anything else.
const char* LogLevelName(std::int32_t level);

// 6 with a debugger or "tevdev", else 5 with "tevdebug", else 4.
std::int32_t ChooseLogLevel(bool debuggerAttached, bool devMarker, bool debugMarker);

// The decorated line written when no host callback is set, ending in "\r\n".
std::string FormatLogLine(std::int32_t level, const platform::LocalTimestamp& time, const std::string& exeName,
                          std::uint32_t processId, std::uint64_t threadId, const char* message);

// The last element of an executable's path without its extension.
std::string ExecutableBaseName(const std::u16string& path);

class Logger : public Singleton {
public:
    Logger();

    // kGetOrCreate creates the logger (and the registry) when missing; the other modes only
    // return an existing one.
    static Logger* GetLogger(SingletonAccess access);

    bool IsEnabled(std::int32_t level) const { return level_ != 0 && level <= level_; }
    void Log(std::int32_t level, const char* format, ...) TEV_PRINTF_FORMAT(3, 4);
    void LogV(std::int32_t level, const char* format, va_list arguments);
    void Write(const char* message, std::int32_t level);

    void SetCallback(LogCallback callback) { callback_.store(callback, std::memory_order_release); }
    LogCallback GetCallback() const { return callback_.load(std::memory_order_acquire); }
    std::int32_t GetLevel() const { return level_; }
    bool IsVerbose() const { return verbose_; }

private:
    std::int32_t level_;
    bool verbose_;
    std::string exeName_;
    std::atomic<LogCallback> callback_{nullptr};
};

// Logs through the process-wide logger, creating it on first use; drops the message when no
// logger can be had. The level is tested before anything is formatted.
void LogMessage(std::int32_t level, const char* format, ...) TEV_PRINTF_FORMAT(2, 3);
// Whether LogMessage logs at the level; asked before arguments that cost to prepare.
bool IsLogEnabled(std::int32_t level);
// The same, but never creates the logger (for finalisation and unload paths).
void LogMessageIfLoggerExists(std::int32_t level, const char* format, ...) TEV_PRINTF_FORMAT(2, 3);

}  // namespace tev
