#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file; kNoFile when there is none.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = 0;

// File times in the Windows form: 100-nanosecond ticks since 1601-01-01 UTC.
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;
// Seconds from that start to the Unix epoch, 1970-01-01 UTC.
inline constexpr std::int64_t kFileTimeSecondsBeforeUnixEpoch = 11644473600;

struct FileTimes {
    std::uint64_t creation = 0;
    std::uint64_t lastAccess = 0;
    std::uint64_t lastWrite = 0;
};

// Opens an existing file (not a folder) for reading, sharing read, write and delete.
NativeFile OpenFileForReading(const std::u16string& path);
void CloseFile(NativeFile file);
bool SeekToStart(NativeFile file);
// Reads at most size bytes; false on failure. Zero bytes read means the end.
bool ReadFromFile(NativeFile file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead);
bool GetOpenFileSize(NativeFile file, std::uint64_t& size);
bool GetOpenFileTimes(NativeFile file, FileTimes& times);

}  // namespace platform
