/*
 * Finds a library's version as four 16-bit fields packed into 64 bits. The file is opened once and
 * must be regular; its ELF identity picks the 32-bit or 64-bit headers, whose note segments are
 * searched for the version note. ReadFileVersion falls back to the number in the resolved file
 * name when there is no note, while ReadEmbeddedFileVersion gives 0. Offsets and sizes taken from
 * the file are checked against its size before they are used.
 */
#include "platform/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

namespace {

// The note of cmake/VersionNote.c.in: owner "TevSDK", type 1, the version's high and low
// 32 bits in the file's byte order.
constexpr char kVersionNoteOwner[] = "TevSDK";
constexpr std::uint32_t kVersionNoteType = 1;
constexpr std::uint32_t kVersionNoteSize = 8;
// What a file that may be anything can make this read: a library has a dozen program headers
// and notes of a few dozen bytes.
constexpr std::uint32_t kMostProgramHeaders = 1024;
constexpr std::uint64_t kLargestNoteSegment = std::uint64_t{64} * 1024;

constexpr unsigned char kHostByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Reads exactly size bytes or fails. pread may return fewer bytes than asked, so the loop goes on
// from where it stopped; a return of 0 means the file ended early. The descriptor's own position
// is neither used nor moved.
bool ReadAt(int file, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t read = pread(file, bytes, size, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        bytes += read;
        offset += static_cast<std::uint64_t>(read);
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

// Copies the bytes because the offset may not be aligned for a 32-bit load. The value is in host
// order, which holds since VersionNote refuses files of the other byte order. The caller must
// ensure that four bytes remain at the offset.
std::uint32_t Word(const std::vector<unsigned char>& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Walks the notes, each a 12-byte header, then the padded name, then the padded description. With
// alignment 4, the 7-byte owner (its terminating zero counts) is padded to 8, so in a note at 0
// the description starts at 20 and ends at 28.
std::optional<std::uint64_t> VersionInNotes(const std::vector<unsigned char>& notes, std::uint64_t alignment) {
    const auto padded = [alignment](std::uint64_t size) { return (size + alignment - 1) / alignment * alignment; };
    std::uint64_t at = 0;
    // Sizes are 32-bit, so these sums of a few of them cannot overflow 64 bits.
    while (notes.size() - at >= 12) {
        const std::uint32_t nameSize = Word(notes, at);
        const std::uint32_t descriptionSize = Word(notes, at + 4);
        const std::uint32_t type = Word(notes, at + 8);
        const std::uint64_t name = at + 12;
        const std::uint64_t description = name + padded(nameSize);
        // This bound also covers the name, which lies before the description, so the memcmp and
        // Word calls below stay inside the buffer.
        if (description + descriptionSize > notes.size()) return std::nullopt;
        if (type == kVersionNoteType && nameSize == sizeof kVersionNoteOwner &&
            std::memcmp(notes.data() + name, kVersionNoteOwner, sizeof kVersionNoteOwner) == 0 &&
            descriptionSize == kVersionNoteSize) {
            return static_cast<std::uint64_t>(Word(notes, description)) << 32 | Word(notes, description + 4);
        }
        const std::uint64_t next = description + padded(descriptionSize);
        // Keeps at below the buffer's size, so the unsigned subtraction in the loop condition
        // cannot wrap.
        if (next >= notes.size()) break;
        at = next;
    }
    return std::nullopt;
}

template <typename FileHeader, typename ProgramHeader>
std::optional<std::uint64_t> VersionNote(int file, std::uint64_t fileSize) {
    FileHeader header;
    if (!ReadAt(file, 0, &header, sizeof header)) return std::nullopt;
    // The entry size must match the struct, because the table is read straight into an array of
    // it.
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 || header.e_phnum > kMostProgramHeaders)
        return std::nullopt;
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    // The offset is compared first so that the subtraction cannot wrap; adding offset and size
    // instead could overflow on a hostile header.
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff) return std::nullopt;
    std::vector<ProgramHeader> programs(header.e_phnum);
    if (!ReadAt(file, header.e_phoff, programs.data(), tableSize)) return std::nullopt;
    for (const ProgramHeader& program : programs) {
        // A segment that is empty, too large or out of bounds is passed over rather than ending
        // the search, as a later one may hold the note.
        if (program.p_type != PT_NOTE || program.p_filesz == 0 || program.p_filesz > kLargestNoteSegment) continue;
        if (program.p_offset > fileSize || program.p_filesz > fileSize - program.p_offset) continue;
        std::vector<unsigned char> notes(program.p_filesz);
        if (!ReadAt(file, program.p_offset, notes.data(), notes.size())) continue;
        if (auto version = VersionInNotes(notes, program.p_align == 8 ? 8 : 4)) return version;
    }
    return std::nullopt;
}

// The version note of an ELF file in this machine's byte order; none for anything else.
std::optional<std::uint64_t> VersionNote(int file, std::uint64_t fileSize) {
    unsigned char identity[EI_NIDENT];
    if (!ReadAt(file, 0, identity, sizeof identity) || std::memcmp(identity, ELFMAG, SELFMAG) != 0 ||
        identity[EI_DATA] != kHostByteOrder) {
        return std::nullopt;
    }
    if (identity[EI_CLASS] == ELFCLASS64) return VersionNote<Elf64_Ehdr, Elf64_Phdr>(file, fileSize);
    if (identity[EI_CLASS] == ELFCLASS32) return VersionNote<Elf32_Ehdr, Elf32_Phdr>(file, fileSize);
    return std::nullopt;
}

// "NAME.so.MAJOR[.MINOR[.BUILD[.REVISION]]]": the fields as 16-bit numbers, missing ones 0.
std::uint64_t VersionFromLibraryName(const std::string& name) {
    const std::string marker = ".so.";
    const std::size_t at = name.rfind(marker);
    if (at == std::string::npos || at == 0) return 0;
    const std::string fields = name.substr(at + marker.size());
    std::uint64_t version = 0;
    int count = 0;
    std::size_t begin = 0;
    // The bound includes the size itself, so a trailing dot as in "libx.so.1." yields an empty
    // last field and the name is rejected.
    while (begin <= fields.size()) {
        std::size_t end = fields.find('.', begin);
        if (end == std::string::npos) end = fields.size();
        const std::string field = fields.substr(begin, end - begin);
        // Five digits at most, and digits alone, so stoul can neither throw nor accept a sign or
        // spaces.
        if (field.empty() || field.size() > 5 || field.find_first_not_of("0123456789") != std::string::npos) return 0;
        const unsigned long value = std::stoul(field);
        if (value > 0xFFFF || ++count > 4) return 0;
        // The first field lands in the top 16 bits: "libx.so.1.2.3" gives 0x0001000200030000.
        version |= static_cast<std::uint64_t>(value) << (16 * (4 - count));
        begin = end + 1;
    }
    return version;
}

// Follows links first, since a library is often opened as "libx.so", a link to "libx.so.1.2.3"
// whose name carries the number. realpath allocates the result, which is freed once copied.
std::uint64_t VersionFromRealName(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return 0;
    const std::string real = resolved;
    std::free(resolved);
    return VersionFromLibraryName(real.substr(real.rfind('/') + 1));
}

// The note of a regular file; none when there is no such file or it has no note.
std::optional<std::uint64_t> ReadVersionNote(const std::string& path, bool& isRegularFile) {
    isRegularFile = false;
    if (path.empty()) return std::nullopt;
    // Non-blocking, so that a named pipe cannot hold the reader.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return std::nullopt;
    FileStat stat;
    std::optional<std::uint64_t> version;
    // The type is checked on the open descriptor, so it describes the same file that is then read,
    // even if the path is replaced meanwhile.
    if (StatAt(file, "", AT_EMPTY_PATH, stat) && stat.isRegular) {
        isRegularFile = true;
        version = VersionNote(file, stat.size);
    }
    close(file);
    return version;
}

}  // namespace

std::uint64_t ReadFileVersion(const std::u16string& path) {
    const std::string text = ToNativePath(path);
    bool isRegularFile = false;
    // A note that holds version 0 still counts as found and stops the fallback to the name.
    if (const auto version = ReadVersionNote(text, isRegularFile)) return *version;
    return isRegularFile ? VersionFromRealName(text) : 0;
}

std::uint64_t ReadEmbeddedFileVersion(const std::u16string& path) {
    bool isRegularFile = false;
    return ReadVersionNote(ToNativePath(path), isRegularFile).value_or(0);
}

}  // namespace platform
