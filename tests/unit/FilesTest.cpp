/*
 * Checks how files are read as bytes and as text, and how their times, sizes, versions and open
 * errors are reported. The tests write their own small files into a scratch folder, turn the path
 * into UTF-16 with Native and compare the answer with a known value. Version tests also copy
 * fixture libraries and rename or damage the copies, so that a result can be traced to the file's
 * name or to its contents. Cases tied to one platform skip themselves on the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileVersion.h"
#include "platform/LastError.h"
#include "support/SparseFile.h"
#include "support/TestEnvironment.h"
#include "util/DirectoryWalker.h"
#include "util/ErrorText.h"
#include "util/Files.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing_support::OnWindows;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScratchFolder;
using testing_support::TestProgramFolder;

std::u16string Native(const std::filesystem::path& path) { return path.u16string(); }

// GoogleTest builds a new fixture object for each test, so files written through one test's
// scratch_ are not shared with the next test's object.
class Files : public testing::Test {
protected:
    // The name may contain folders, as in "tree/sub/one", because the parents are created first.
    // The stream is a temporary that is closed at the end of its statement, so the bytes are in
    // the file before the path is returned. Binary mode keeps line ends and zero bytes as given.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = scratch_.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::u16string Missing() const { return Native(scratch_.Path() / "missing"); }

    ScratchFolder scratch_;
};

TEST_F(Files, TextIsTakenByItsByteOrderMark) {
    // The literal is split before the "e" because a hex escape takes every hex digit that follows
    // it, and "\x9Fe" would be read as one escape.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    // Strings with zero bytes need an explicit length, or they would end at the first one: seven
    // UTF-16 units and the mark make 16 bytes. The cases also fix the edges: text stops at the
    // first zero character, a lone last byte in UTF-16 still counts as a character ("a\0b" gives
    // "ab"), and an incomplete UTF-8 mark stays in the text.
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xEF\xBB\xBF" + text, text},
        {text, text},
        {std::string("\xFF\xFE"
                     "G\0r\0\xFC\0\xDF\0"
                     "e\0 \0\xAC\x20",
                     16),
         text},
        {std::string("\xFE\xFF\0G\0r\0\xFC\0\xDF\0"
                     "e\0 \x20\xAC",
                     16),
         text},
        {std::string("\xFF\xFE"
                     "a\0b\0\0\0c\0",
                     10),
         "ab"},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "ab"},
        {std::string("before\0after", 12), "before"},
        {std::string("\xEF\xBB\xBF"
                     "a\0b",
                     6),
         "a"},
        {"\xEF"
         "x",
         "\xEF"
         "x"},
        {"\xEF\xBB", "\xEF\xBB"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The index rises while the name is built, so the message subtracts one to name the case
        // just written.
        const auto path = Write("text" + std::to_string(index++), c.bytes);
        EXPECT_EQ(ReadTextFile(Native(path)), c.expected) << "case " << index - 1;
    }
}

// Folders and missing files give the same empty result as an empty file, so a caller can't tell
// them apart by the content alone.
TEST_F(Files, BytesOfFoldersAndMissingFilesAreEmpty) {
    const std::string content(100000, 'x');
    EXPECT_EQ(ReadFileBytes(Native(Write("big", content))).size(), content.size());
    EXPECT_TRUE(ReadFileBytes(Native(scratch_.Path())).empty());
    EXPECT_TRUE(ReadFileBytes(Missing()).empty());
    EXPECT_EQ(ReadTextFile(Missing()), "");
    EXPECT_FALSE(OpenFileHandle(Native(scratch_.Path()))) << "a folder is not a file";
}

TEST_F(Files, AFileOverTheLimitReadsAsEmpty) {
    // Three bytes of mark and 99997 letters make exactly 100000 bytes. The limit is inclusive and
    // counts the mark: 99999 refuses the file, 100000 accepts it. A refused file gives nothing at
    // all, not its first bytes.
    const std::string content = "\xEF\xBB\xBF" + std::string(99997, 'x');
    const auto path = Native(Write("hundred-thousand", content));
    const struct {
        std::uint64_t limit;
        bool read;
    } cases[] = {{0, false}, {99999, false}, {100000, true}, {100001, true}, {kNoReadLimit, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFileBytes(path, c.limit).size(), c.read ? content.size() : 0u) << c.limit;
        EXPECT_EQ(ReadTextFile(path, c.limit), c.read ? content.substr(3) : "") << c.limit;
    }
    EXPECT_EQ(ReadTextFile(Native(Write("empty", "")), 0), "");
}

TEST_F(Files, AHugeSparseFileOverTheLimitIsNeitherAllocatedNorRead) {
    const auto path = scratch_.Path() / "sparse";
    constexpr std::uint64_t kOneTebibyte = std::uint64_t{1} << 40;
    // The helper returns an empty string on success and otherwise the reason, which becomes the
    // skip message.
    const std::string why = testing_support::MakeSparseFile(path, kOneTebibyte);
    if (!why.empty()) GTEST_SKIP() << "no sparse file of 1 TiB here: " << why;
    // Confirming the size first shows that the empty results below come from the 1 MiB limit and
    // not from a file that is missing or short.
    ASSERT_EQ(GetPathSize(Native(path)), kOneTebibyte);
    EXPECT_TRUE(ReadFileBytes(Native(path), 1 << 20).empty());
    EXPECT_EQ(ReadTextFile(Native(path), 1 << 20), "");
}

TEST_F(Files, TimesAreUnixSecondsOfTheFile) {
    const auto path = Write("timed", "x");
    // 05:00:00 UTC on that day, in seconds since 1970.
    const std::int64_t march4th2021At5 = 1614834000;
    std::filesystem::last_write_time(
        path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(march4th2021At5))));
    FileUnixTimes times{-1, -1, -1};
    ASSERT_TRUE(GetFileTimes(Native(path), times));
    EXPECT_EQ(times.lastWrite, march4th2021At5);
    const std::int64_t creation = times.creation;
    // Wine reports no birth time of its own, so only the range of the creation time is sure.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The lower bound also admits a creation time equal to the write time set above; the upper one
    // leaves a minute of slack between clocks.
    EXPECT_GE(creation, march4th2021At5);
    EXPECT_LE(creation, now + 60);

    // A failed call must leave the caller's structure as it was, which the sevens make visible.
    FileUnixTimes untouched{7, 7, 7};
    EXPECT_FALSE(GetFileTimes(Missing(), untouched));
    EXPECT_EQ(untouched.creation, 7);
    EXPECT_EQ(untouched.lastAccess, 7);
    EXPECT_EQ(untouched.lastWrite, 7);
    // File times count 100-nanosecond steps from 1601. Zero therefore lies 11644473600 seconds
    // before 1970, and 116444736000000000 / 10000000 gives that same number of seconds, which
    // lands on 0.
    EXPECT_EQ(FileTimeToUnixTime(0), -11644473600);
    EXPECT_EQ(FileTimeToUnixTime(116444736000000000), 0);
}

TEST_F(Files, SizesOfFilesFoldersAndVolumes) {
    EXPECT_EQ(GetPathSize(Native(Write("ten", std::string(10, 'a')))), 10u);
    EXPECT_EQ(GetPathSize(Native(Write("empty", ""))), 0u);
    Write("tree/sub/one", std::string(10, 'a'));
    Write("tree/sub/two", std::string(20, 'b'));
    // An empty folder adds nothing, so the tree's total stays 10 + 20 = 30.
    std::filesystem::create_directories(scratch_.Path() / "tree" / "hollow");
    EXPECT_EQ(GetPathSize(Native(scratch_.Path() / "tree")), 30u);
    // A missing path has its own value, distinct from the 0 of an empty file.
    EXPECT_EQ(GetPathSize(Missing()), kUnknownSize);

    // For a volume's root the answer is the capacity of the volume, not the sum of the files on
    // it.
    const std::u16string root = OnWindows() ? u"C:\\" : u"/";
    const std::uintmax_t capacity = std::filesystem::space(std::filesystem::path(root)).capacity;
    EXPECT_EQ(GetPathSize(root), capacity);
}

TEST_F(Files, RelativeFoldersAreSummedUnlessTheyNameARoot) {
    Write("tree/sub/one", std::string(10, 'a'));
    Write("tree/two", std::string(20, 'b'));
    {
        ScopedCurrentDirectory inside(scratch_.Path());
        EXPECT_EQ(GetPathSize(u"tree"), 30u);
        // The scratch folder holds nothing but "tree", so both spellings give 30.
        EXPECT_EQ(GetPathSize(u"."), 30u);
    }
    {
        ScopedCurrentDirectory inside(scratch_.Path() / "tree");
        EXPECT_EQ(GetPathSize(u"."), 30u);
        EXPECT_EQ(GetPathSize(u"sub"), 10u);
    }
    // With the current directory at the volume's root, "." is that root.
    const std::filesystem::path root = scratch_.Path().root_path();
    // The path's spelling doesn't show that it is a root here; it has to be resolved against the
    // current directory before the choice between summing and capacity is made.
    ScopedCurrentDirectory atRoot(root);
    EXPECT_EQ(GetPathSize(u"."), std::filesystem::space(root).capacity);
}

TEST_F(Files, AFailedOpenLeavesTheReasonAsTheThreadsLastError) {
    EXPECT_FALSE(OpenFileHandle(Missing()));
    // The code is fetched right after the failed open, before another call can replace it.
    const std::uint32_t code = platform::GetThreadLastError();
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, 126u) << "not to be mistaken for a module that was not found";
    const std::string message = Utf16ToUtf8(GetSystemErrorText(code));
    EXPECT_FALSE(message.empty());
    // This looks up the thread's last error anew, so it also requires that fetching the text above
    // left that error in place.
    EXPECT_NE(GetErrorText(kThreadLastError).find(message), std::string::npos);
    EXPECT_EQ(Utf16ToUtf8(GetSystemErrorText(code)), message) << "the text belongs to the code, not to the moment";
}

TEST(FileVersion, FixtureLibrariesCarryTheirChosenVersions) {
    const auto version = [](const char* name) { return GetFileVersion(Native(TestProgramFolder() / name)); };
    EXPECT_EQ(version(TEV_VERSION_FIXTURE_A), 0x0001000200030004u);
    EXPECT_EQ(version(TEV_VERSION_FIXTURE_B), 0xFFFF00000007FFFEu);
    EXPECT_EQ(version(TEV_UNVERSIONED_FIXTURE), 0u);
    EXPECT_GT(version(TEV_VERSION_FIXTURE_B), version(TEV_VERSION_FIXTURE_A)) << "versions compare as numbers";
}

TEST_F(Files, FilesWithoutVersionGiveZero) {
    EXPECT_EQ(GetFileVersion(Native(Write("notes.txt", "text"))), 0u);
    EXPECT_EQ(GetFileVersion(Missing()), 0u);
    EXPECT_EQ(GetFileVersion(Native(scratch_.Path())), 0u);
}

TEST_F(Files, PosixLibraryVersionsComeFromTheRealFilesName) {
    if (OnWindows()) GTEST_SKIP() << "Windows reads the version resource, not the name";
    // Parts that the name leaves out count as zero, so 1.2.13 gives 0x00010002000D0000. A part
    // above 65535, a fifth part, an empty part or one that is no number voids the whole name
    // instead of giving the parts before it.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"libz.so.1.2.13", 0x00010002000D0000u},
        {"libz.so.1", 0x0001000000000000u},
        {"libz.so.1.2.3.4", 0x0001000200030004u},
        {"libz.so.65535.1", 0xFFFF000100000000u},
        {"libz.so", 0},
        {"libz.so.1.2.3.4.5", 0},
        {"libz.so.65536", 0},
        {"libz.so.1.x", 0},
        {"libz.so.1.", 0},
        {"libz.so.1.2.dat", 0},
        {".so.1", 0},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(GetFileVersion(Native(Write(name, "elf"))), expected) << name;
    // The links lead from libq.so through libq.so.3 to libq.so.3.1.4. The result 3.1.4 shows that
    // the whole chain is followed, since stopping at the first link's target would give 3.0.0.
    const auto target = Write("libq.so.3.1.4", "elf");
    std::filesystem::create_symlink(target.filename(), scratch_.Path() / "libq.so.3");
    std::filesystem::create_symlink("libq.so.3", scratch_.Path() / "libq.so");
    EXPECT_EQ(GetFileVersion(Native(scratch_.Path() / "libq.so")), 0x0003000100040000u);
    std::filesystem::create_directories(scratch_.Path() / "libdir.so.1");
    EXPECT_EQ(GetFileVersion(Native(scratch_.Path() / "libdir.so.1")), 0u) << "a folder is no library";
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name does not make the version of a library that carries one inside, which its code
// signature covers; only a library without one is read by its name.
TEST_F(Files, PosixVersionNotesWinOverTheName) {
    if (OnWindows()) GTEST_SKIP() << "Windows keeps the version in the version resource";
    const std::string noted = ReadAll(TestProgramFolder() / TEV_VERSION_FIXTURE_A);
    const std::string plain = ReadAll(TestProgramFolder() / TEV_UNVERSIONED_FIXTURE);
    const auto notedCopy = Native(Write("libnoted.so.9.8.7.6", noted));
    const auto plainCopy = Native(Write("libplain.so.9.8.7.6", plain));
    EXPECT_EQ(GetFileVersion(notedCopy), 0x0001000200030004u);
    EXPECT_EQ(GetFileVersion(plainCopy), 0x0009000800070006u);
    EXPECT_EQ(platform::ReadEmbeddedFileVersion(notedCopy), 0x0001000200030004u);
    EXPECT_EQ(platform::ReadEmbeddedFileVersion(plainCopy), 0u) << "a name is no embedded version";
}

// One damage done to a copy of an intact library. The low bytes of the value overwrite the file at
// the offset: "another note type" puts 2 into the four bytes that start 8 past the note's start.
struct BrokenElfCase {
    const char* name;
    bool inNote;  // the offset counts from the version note's start, else from the file's
    std::size_t offset;
    std::size_t size;  // of the value written there; 0 cuts the file at the offset
    std::uint64_t value;
};

// Offsets of the ELF64 file header and of a note header.
const BrokenElfCase kBrokenElfCases[] = {
    {"no ELF magic", false, 1, 1, 'X'},
    {"the other byte order", false, 5, 1, 2},
    {"program headers past the end", false, 32, 8, 0xFFFFFFFFFFFF0000u},
    {"an odd program header size", false, 54, 2, 1},
    {"more program headers than the file holds", false, 56, 2, 0xFFFF},
    {"cut inside the program headers", false, 100, 0, 0},
    {"a name size past the segment", true, 0, 4, 0xFFFFFFFFu},
    {"a description size past the segment", true, 4, 4, 0xFFFFFFF0u},
    {"a description of another size", true, 4, 4, 4},
    {"another note type", true, 8, 4, 2},
};

TEST_F(Files, PosixBrokenVersionNotesGiveNoVersion) {
    if (OnWindows()) GTEST_SKIP() << "Windows keeps the version in the version resource";
    const std::string library = ReadAll(TestProgramFolder() / TEV_VERSION_FIXTURE_A);
    // Name size 7, description size 8 and type 1 take four bytes each; with the seven bytes of the
    // name, including its final zero, that makes 19.
    const std::string noteStart("\x07\0\0\0\x08\0\0\0\x01\0\0\0TevSDK\0", 19);
    const std::size_t note = library.find(noteStart);
    ASSERT_NE(note, std::string::npos);
    // The undamaged library must give its version first, or the zeros below would prove nothing.
    ASSERT_EQ(GetFileVersion(Native(Write("libintact.so", library))), 0x0001000200030004u);
    int index = 0;
    for (const BrokenElfCase& c : kBrokenElfCases) {
        // Each case starts from the intact bytes, so damages don't add up.
        std::string bytes = library;
        const std::size_t at = (c.inNote ? note : 0) + c.offset;
        if (c.size == 0)
            bytes.resize(at);
        else
            std::memcpy(bytes.data() + at, &c.value, c.size);  // little-endian, as the fixture
        // The name has no numbers after ".so", so falling back to it can't supply a version
        // either.
        const auto copy = Native(Write("libbroken" + std::to_string(index++) + ".so", bytes));
        EXPECT_EQ(GetFileVersion(copy), 0u) << c.name;
    }
}

}  // namespace

}  // namespace tev
