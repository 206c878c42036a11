#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

namespace tev {

// An open file for reading, closed when it goes out of scope; empty when opening failed.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(platform::NativeFile file) : file_(file) {}
    ~FileHandle() { platform::CloseFile(file_); }
    FileHandle(FileHandle&& other) noexcept : file_(other.file_) { other.file_ = platform::kNoFile; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return file_ != platform::kNoFile; }
    platform::NativeFile Native() const { return file_; }

private:
    platform::NativeFile file_ = platform::kNoFile;
};

// A file's times as Unix seconds.
struct FileUnixTimes {
    std::int64_t creation = 0;
    std::int64_t lastAccess = 0;
    std::int64_t lastWrite = 0;
};

// Seconds since 1970-01-01 UTC of a platform file time (100-ns ticks since 1601).
std::int64_t FileTimeToUnixTime(std::uint64_t ticks);
FileUnixTimes ToUnixTimes(const platform::FileTimes& times);

// Opens an existing file for reading, letting others read, write and delete it meanwhile.
FileHandle OpenFileHandle(const std::u16string& path);

constexpr std::uint64_t kNoReadLimit = ~std::uint64_t{0};

// The whole file, as far as it goes up to the size it had when opened; empty for a folder, a
// missing file, a file larger than limit bytes, a failed read or memory that runs out. Callers
// that read files they do not control pass a limit: without one, a file is read as far as
// memory allows.
std::vector<std::uint8_t> ReadFileBytes(const std::u16string& path, std::uint64_t limit = kNoReadLimit);

// The file's text as UTF-8, up to its first zero character: a UTF-8 mark is dropped, UTF-16
// (either byte order, by its mark) is converted; anything else is taken as UTF-8 already.
// Empty when ReadFileBytes is, so also for a file larger than limit bytes.
std::string ReadTextFile(const std::u16string& path, std::uint64_t limit = kNoReadLimit);

// The file's times; false, with nothing written, when the file cannot be opened. A file whose
// times cannot be read gets those of a zero file time and false.
bool GetFileTimes(const std::u16string& path, FileUnixTimes& times);

// Major, minor, build, revision in 16-bit fields from the top; 0 without version.
std::uint64_t GetFileVersion(const std::u16string& path);

}  // namespace tev
