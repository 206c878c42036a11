/*
 * Reads whole files into memory, decodes their text and reports their times and version. Reads of
 * content and times open the path through OpenFileHandle, whose FileHandle closes the file on
 * every way out. ReadTextFile takes its bytes from ReadFileBytes and picks a decoder by the
 * leading ones, so a failed read and an empty file look the same to its caller.
 */
#include "util/Files.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/FileVersion.h"
#include "util/Text.h"

namespace tev {

// Closes the file held so far, then leaves the source at kNoFile so that one handle alone closes
// the file. Without the self-check, a self-move would close the file and lose it.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        platform::CloseFile(file_);
        file_ = other.file_;
        other.file_ = platform::kNoFile;
    }
    return *this;
}

// The fraction of a second is dropped, and ticks before 1970 give a negative number.
std::int64_t FileTimeToUnixTime(std::uint64_t ticks) {
    return static_cast<std::int64_t>(ticks / platform::kFileTimeTicksPerSecond) -
           platform::kFileTimeSecondsBeforeUnixEpoch;
}

FileUnixTimes ToUnixTimes(const platform::FileTimes& times) {
    return {FileTimeToUnixTime(times.creation), FileTimeToUnixTime(times.lastAccess),
            FileTimeToUnixTime(times.lastWrite)};
}

FileHandle OpenFileHandle(const std::u16string& path) { return FileHandle(platform::OpenFileForReading(path)); }

std::vector<std::uint8_t> ReadFileBytes(const std::u16string& path, std::uint64_t limit) {
    const FileHandle file = OpenFileHandle(path);
    std::uint64_t size = 0;
    if (!file || !platform::SeekToStart(file.Native()) || !platform::GetOpenFileSize(file.Native(), size)) return {};
    if (size > limit) return {};
    // The buffer grows with what is read, never to the size the file claims first: a sparse
    // file claims far more than memory holds, and a file may shrink while it is read.
    constexpr std::uint64_t kFirstPiece = std::uint64_t{64} * 1024;
    constexpr std::uint64_t kLargestPiece = 1u << 30;
    std::vector<std::uint8_t> bytes;
    try {
        std::uint64_t total = 0;
        while (total < size) {
            // Pieces double the total, starting at 64 KiB and never going past size: 200 KiB is
            // read as 64, 64 and 72 KiB when each read is full. The 1 GiB cap also keeps the cast
            // to 32 bits lossless.
            const std::uint64_t piece = std::min({size - total, std::max(total, kFirstPiece), kLargestPiece});
            bytes.resize(total + piece);
            std::uint32_t read = 0;
            if (!platform::ReadFromFile(file.Native(), bytes.data() + total, static_cast<std::uint32_t>(piece), read))
                return {};
            // The file ended before the size it had when opened; what was read so far is kept.
            if (read == 0) break;
            total += read;
        }
        // Cuts off the part of the last piece that no read filled.
        bytes.resize(total);
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
    return bytes;
}

namespace {

std::u16string Utf16Units(const std::vector<std::uint8_t>& bytes, std::size_t offset, bool bigEndian) {
    std::u16string text;
    // An odd byte at the end is left out, as a unit needs two. Bytes 00 41 give 0x0041 in
    // big-endian order, 0x4100 otherwise.
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
        const auto unit =
            static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

std::string BytesUpToZero(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::string(begin, std::find(begin, bytes.end(), std::uint8_t{0}));
}

}  // namespace

std::string ReadTextFile(const std::u16string& path, std::uint64_t limit) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(path, limit);
    if (bytes.empty()) return {};
    try {
        // Three zero bytes end both a byte text and a 16-bit text read from any offset.
        bytes.insert(bytes.end(), 3, 0);
        // The added zeros keep bytes[1] and bytes[2] in range even for a one-byte file.
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return BytesUpToZero(bytes, 3);
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Utf16ToUtf8(Utf16Units(bytes, 2, false));
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) return Utf16ToUtf8(Utf16Units(bytes, 2, true));
        return BytesUpToZero(bytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool GetFileTimes(const std::u16string& path, FileUnixTimes& times) {
    const FileHandle file = OpenFileHandle(path);
    if (!file) return false;
    platform::FileTimes ticks;
    const bool ok = platform::GetOpenFileTimes(file.Native(), ticks);
    times = ToUnixTimes(ticks);
    return ok;
}

std::uint64_t GetFileVersion(const std::u16string& path) { return platform::ReadFileVersion(path); }

}  // namespace tev
