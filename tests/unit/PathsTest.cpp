/*
 * Checks the path functions (joining, parents, roots, extensions, comparison, resolving under a
 * folder, network drive names) with tables of inputs and exact expected results. The tests that
 * depend on path syntax run under one of two fixtures, which skip them on the other platform; the
 * plain tests at the end hold on both. Most tables go through two helpers that apply one function
 * to each row and compare the results as UTF-8. The tables reach neither disk nor network, but
 * some expected values are built from the process's current directory, and the last test reads the
 * machine's own drive mappings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/PathText.h"
#include "support/TestEnvironment.h"
#include "util/NetworkDrives.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing_support::OnWindows;

// A case: what goes in, what must come out. Tables are per platform, since each runs the
// platform's own path functions.
struct PathCase {
    // The left operand: the path joined to, or the folder a name is resolved under.
    std::u16string input;
    std::u16string part;
    // For the resolving tables an empty text means that the function must give no path at all.
    std::u16string expected;
};

// Both sides of a comparison pass through this, so a failure prints readable text instead of
// UTF-16 code units.
std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

void ExpectJoins(const std::vector<PathCase>& cases) {
    // EXPECT rather than ASSERT: a wrong row does not hide the rows after it, and the message
    // names the operands of the one that failed.
    for (const PathCase& c : cases)
        EXPECT_EQ(Show(JoinPath(c.input, c.part)), Show(c.expected)) << Show(c.input) << " + " << Show(c.part);
}

// The operation is a template parameter, so a function can be handed over by name as long as it
// takes a UTF-16 string and returns one.
template <typename Operation>
void ExpectEach(const std::vector<std::pair<std::u16string, std::u16string>>& cases, Operation operation) {
    for (const auto& [input, expected] : cases) EXPECT_EQ(Show(operation(input)), Show(expected)) << Show(input);
}

class WindowsPaths : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies need no platform check
        // of their own.
        if (!OnWindows()) GTEST_SKIP() << "drive letters and backslashes are Windows path syntax";
    }
};

class PosixPaths : public testing::Test {
protected:
    void SetUp() override {
        if (OnWindows()) GTEST_SKIP() << "'/' as the only separator and root is POSIX path syntax";
    }
};

TEST_F(WindowsPaths, Join) {
    // The separators where the two parts meet become one, and ".." in the second part climbs out
    // of the first: "C:\a" with "..\b" gives "C:\b". An empty second part still strips the end of
    // a full path, so "C:\" becomes "C:", while the relative "a\" stays as it is. Leading "." and
    // ".." of relative paths are kept, since there is nothing to resolve them against.
    ExpectJoins({
        {u"C:\\a\\", u"b", u"C:\\a\\b"},
        {u"C:\\a", u"\\b", u"C:\\a\\b"},
        {u"C:\\", u"", u"C:"},
        {u"C:\\a\\\\", u"", u"C:\\a"},
        {u"C:\\a", u"..\\b", u"C:\\b"},
        {u"C:\\a", u".\\b\\.\\c\\", u"C:\\a\\b\\c"},
        {u"C:", u"b", u"C:\\b"},
        {u"\\\\srv\\share", u"x", u"\\\\srv\\share\\x"},
        {u"..\\a", u"b", u"..\\a\\b"},
        {u"..", u"..\\b", u"..\\..\\b"},
        {u".\\", u"b", u".\\b"},
        {u".\\x\\", u"\\b", u".\\x\\b"},
        {u"a\\", u"", u"a\\"},
        {u"", u"x", u"x"},
        {u"", u"", u""},
    });
}

// Past MAX_PATH the platform cannot join; the join is then made as text, never left undone.
TEST_F(WindowsPaths, JoinsPastMaxPathAreMadeAsText) {
    // 3 + 300 = 303 characters, beyond the 260 of MAX_PATH. The third row reaches the limit
    // through its second part instead, and the last shows that a full second part replaces the
    // folder even here.
    const std::u16string deep = u"C:\\" + std::u16string(300, u'd');
    ExpectJoins({
        {deep, u"x", deep + u"\\x"},
        {deep + u"\\", u"\\x\\", deep + u"\\x"},
        {u"C:\\a", std::u16string(300, u'e'), u"C:\\a\\" + std::u16string(300, u'e')},
        {deep, u"D:\\x", u"D:\\x"},
    });
}

TEST_F(WindowsPaths, ParentExtensionRootAndCanonicalForm) {
    // Only what follows the last separator is cut, so "C:\a\b\" loses just its trailing backslash.
    // A root is its own parent, and a bare name has an empty one.
    ExpectEach({{u"C:\\a\\b", u"C:\\a"},
                {u"C:\\a", u"C:\\"},
                {u"C:\\", u"C:\\"},
                {u"C:\\a\\b\\", u"C:\\a\\b"},
                {u"\\\\srv\\share\\x", u"\\\\srv\\share"},
                {u"file", u""},
                {u"", u""}},
               GetParentPath);
    // The root is the first component without a trailing separator: a drive without its backslash,
    // a server without its share, or a bare name itself.
    ExpectEach({{u"C:\\dir\\file", u"C:"},
                {u"\\\\srv\\share\\x", u"\\\\srv"},
                {u"file", u"file"},
                {u"C:\\a\\..\\..\\b", u"C:"}},
               GetPathRoot);
    ExpectEach({{u"C:\\a\\..\\b\\", u"C:\\b"}, {u"C:\\a\\.\\b", u"C:\\a\\b"}, {u"C:\\..\\b", u"C:\\b"}, {u"", u""}},
               CanonicalizePath);
    // No value, an empty text and a lone "." all remove the extension, and a missing dot is added.
    // The folder "d.x" has a dot of its own, which must not be taken for the start of the
    // extension.
    const std::vector<std::pair<std::optional<std::u16string>, std::u16string>> extensions = {
        {u".log", u"C:\\d.x\\a.log"}, {u"log", u"C:\\d.x\\a.log"}, {std::nullopt, u"C:\\d.x\\a"},
        {u"", u"C:\\d.x\\a"},         {u".", u"C:\\d.x\\a"},       {u"..z", u"C:\\d.x\\a..z"}};
    for (const auto& [extension, expected] : extensions)
        EXPECT_EQ(Show(ReplaceExtension(u"C:\\d.x\\a.txt", extension)), Show(expected))
            << Show(extension.value_or(u"<none>"));
    EXPECT_EQ(Show(ReplaceExtension(u"C:\\d.x\\f", u"y")), "C:\\d.x\\f.y");
}

TEST_F(WindowsPaths, OnlyADriveWithItsRootOrAUncNameIsAFullPath) {
    for (const char16_t* full : {u"C:\\", u"C:\\a", u"c:/a", u"\\\\srv\\share", u"//srv/share", u"\\\\?\\C:\\a"})
        EXPECT_TRUE(platform::IsFullPath(full)) << Show(full);
    // "C:a" depends on the current directory of its drive and "\a" on the current drive, so
    // neither names one fixed place.
    for (const char16_t* partial : {u"", u"a", u".\\a", u"..\\a", u"C:", u"C:a", u"Z:x.dll", u"\\a", u"/a", u"\\"})
        EXPECT_FALSE(platform::IsFullPath(partial)) << Show(partial);
}

TEST_F(WindowsPaths, NamesAreResolvedUnderAFolderOnlyToFullPaths) {
    // A full name wins whatever the folder is, even an empty one. Any other name needs a full
    // folder, and one with a drive but no root, such as "Z:x.dll", gives nothing, while "\x.dll"
    // is taken under the folder.
    const std::vector<PathCase> cases = {
        {u"C:\\lib", u"x.dll", u"C:\\lib\\x.dll"},
        {u"C:\\lib", u"sub\\x.dll", u"C:\\lib\\sub\\x.dll"},
        {u"C:\\lib", u"\\x.dll", u"C:\\lib\\x.dll"},
        {u"C:\\lib", u"Z:x.dll", u""},
        {u"C:\\lib", u"Z:\\x.dll", u"Z:\\x.dll"},
        {u"C:\\lib", u"\\\\srv\\share\\x.dll", u"\\\\srv\\share\\x.dll"},
        {u"C:\\lib", u"", u""},
        {u"", u"x.dll", u""},
        {u"lib", u"x.dll", u""},
        {u"\\lib", u"x.dll", u""},
        {u"C:lib", u"x.dll", u""},
        {u"", u"C:\\x.dll", u"C:\\x.dll"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Show(ResolveAgainstFolder(c.input, c.part)), Show(c.expected))
            << Show(c.input) << " + " << Show(c.part);
}

TEST_F(WindowsPaths, PathsPastMaxPathAreHandedOnInTheirExtendedForm) {
    // With 250 characters the second row is 3 + 250 + 2 = 255 long and already expects the prefix,
    // so the switch comes before 260. Windows does not normalise a path behind "\\?\", hence
    // slashes and ".." are resolved before it is added, and a path that already has it passes
    // unchanged.
    const std::u16string name(250, u'n');
    const std::u16string current = platform::CurrentDirectory();
    ExpectEach({{u"C:\\short", u"C:\\short"},
                {u"C:\\" + name + u"\\b", u"\\\\?\\C:\\" + name + u"\\b"},
                {u"C:/" + name + u"/x/../b", u"\\\\?\\C:\\" + name + u"\\b"},
                {u"\\\\srv\\share\\" + name, u"\\\\?\\UNC\\srv\\share\\" + name},
                {u"\\\\?\\C:\\" + name + u"\\..", u"\\\\?\\C:\\" + name + u"\\.."},
                {name, u"\\\\?\\" + JoinPath(current, name)}},
               platform::ExtendedLengthPath);
}

TEST_F(WindowsPaths, LettersAndCaseDoNotMakeADifferentPlace) {
    EXPECT_EQ(ComparePaths(u"C:\\Windows\\System32", u"c:\\windows\\system32\\"), 0);
    EXPECT_EQ(ComparePaths(u"C:\\a\\..\\b", u"C:\\B"), 0);
    EXPECT_NE(ComparePaths(u"C:\\a", u"C:\\b"), 0);
}

TEST_F(WindowsPaths, MappedUncNamesAreMatchedAsTextPrefixes) {
    // The first name is a prefix of the second, so both match the path below; the result keeps
    // "deep" and uses Z:, not Y:.
    const NetworkDriveMap drives = {{u"\\\\srv\\share", u"Z:"}, {u"\\\\srv\\share\\deep", u"Y:"}};
    std::u16string path = u"\\\\srv\\share\\deep\\x";
    EXPECT_TRUE(ToMappedDrivePath(path, drives));
    EXPECT_EQ(Show(path), "Z:\\deep\\x") << "the first name in map order wins";
    path = u"\\\\srv\\shared\\x";
    EXPECT_TRUE(ToMappedDrivePath(path, drives));
    EXPECT_EQ(Show(path), "Z:\\d\\x");
    // Without a match the path must be left untouched, as it is changed in place.
    path = u"\\\\other\\share\\x";
    EXPECT_FALSE(ToMappedDrivePath(path, drives));
    EXPECT_EQ(Show(path), "\\\\other\\share\\x");
}

TEST_F(PosixPaths, Join) {
    // Unlike a Windows drive root, "/" joined with nothing stays "/", and ".." cannot climb above
    // it. A backslash is an ordinary character of a name here, so "..\b" is not a step up.
    ExpectJoins({
        {u"/a/", u"b", u"/a/b"},
        {u"/a", u"/b", u"/a/b"},
        {u"/", u"", u"/"},
        {u"/", u"b", u"/b"},
        {u"/", u"../x", u"/x"},
        {u"/a//", u"", u"/a"},
        {u"/a", u"../b", u"/b"},
        {u"/a", u"./b/./c/", u"/a/b/c"},
        {u"a", u"b", u"a/b"},
        {u"../a", u"b", u"../a/b"},
        {u"..", u"../b", u"../../b"},
        {u"./", u"b", u"./b"},
        {u"./x/", u"/b", u"./x/b"},
        {u"/a", u"..\\b", u"/a/..\\b"},
        {u"/a\\", u"", u"/a\\"},
        {u"", u"x", u"x"},
        {u"", u"", u""},
    });
}

TEST_F(PosixPaths, ParentExtensionRootAndCanonicalForm) {
    ExpectEach({{u"/a/b", u"/a"}, {u"/a", u"/"}, {u"/", u"/"}, {u"a/b/", u"a/b"}, {u"a/b", u"a"}, {u"file", u""}},
               GetParentPath);
    ExpectEach({{u"/usr/lib", u"/"}, {u"/", u"/"}, {u"/../..", u"/"}, {u"file", u"file"}, {u"dir/file", u"dir"}},
               GetPathRoot);
    ExpectEach({{u"/a/../b/", u"/b"}, {u"/../x", u"/x"}, {u"a/./b//c", u"a/b/c"}, {u"../a/..", u".."}, {u"", u""}},
               CanonicalizePath);
    const std::vector<std::pair<std::optional<std::u16string>, std::u16string>> extensions = {
        {u".log", u"/d.x/a.log"}, {u"log", u"/d.x/a.log"}, {std::nullopt, u"/d.x/a"}, {u".", u"/d.x/a"}};
    for (const auto& [extension, expected] : extensions)
        EXPECT_EQ(Show(ReplaceExtension(u"/d.x/a.txt", extension)), Show(expected))
            << Show(extension.value_or(u"<none>"));
    EXPECT_EQ(Show(ReplaceExtension(u"/d.x/f", u"y")), "/d.x/f.y");
    // The leading dot of a hidden file does not start an extension, so the new one is appended; of
    // several extensions only the last is replaced or removed.
    EXPECT_EQ(Show(ReplaceExtension(u"/home/.profile", u"bak")), "/home/.profile.bak");
    EXPECT_EQ(Show(ReplaceExtension(u"a.b.c", std::nullopt)), "a.b");
}

TEST_F(PosixPaths, OnlyALeadingSlashMakesAFullPath) {
    for (const char16_t* full : {u"/", u"/a", u"//a"}) EXPECT_TRUE(platform::IsFullPath(full)) << Show(full);
    for (const char16_t* partial : {u"", u"a", u"./a", u"../a", u"C:/a", u"\\a"})
        EXPECT_FALSE(platform::IsFullPath(partial)) << Show(partial);
}

TEST_F(PosixPaths, NamesAreResolvedUnderAFolderOnlyToFullPaths) {
    // A name with a leading slash is returned alone, whereas JoinPath puts it under the folder.
    const std::vector<PathCase> cases = {
        {u"/lib", u"libx.so", u"/lib/libx.so"},
        {u"/lib", u"sub/libx.so", u"/lib/sub/libx.so"},
        {u"/lib", u"/opt/libx.so", u"/opt/libx.so"},
        {u"/lib", u"", u""},
        {u"", u"libx.so", u""},
        {u"lib", u"libx.so", u""},
        {u"./lib", u"libx.so", u""},
        {u"", u"/opt/libx.so", u"/opt/libx.so"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Show(ResolveAgainstFolder(c.input, c.part)), Show(c.expected))
            << Show(c.input) << " + " << Show(c.part);
}

TEST_F(PosixPaths, LetterCaseMakesADifferentPlace) {
    // Dot segments and trailing separators are still evened out before comparing; only letter case
    // counts here.
    EXPECT_NE(ComparePaths(u"/tmp/A", u"/tmp/a"), 0);
    EXPECT_EQ(ComparePaths(u"/tmp/a/../b/", u"/tmp/b"), 0);
}

TEST_F(PosixPaths, NothingIsANetworkDrive) {
    NetworkDriveMap drives;
    EXPECT_EQ(MapNetworkDrives(drives), 0u);
    std::u16string path = u"Z:/x";
    EXPECT_FALSE(ToUniversalPath(path));
    EXPECT_FALSE(ToMappedDrivePath(path));
    EXPECT_EQ(Show(path), "Z:/x");
}

TEST(Paths, RelativeNamesAreTakenUnderTheCurrentDirectory) {
    const std::u16string current = platform::CurrentDirectory();
    // An empty directory would make the joins below return the bare name, so the test stops here.
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(Show(ToAbsolutePath(u"some-file")), Show(JoinPath(current, u"some-file")));
    EXPECT_EQ(ComparePaths(u"some-file", JoinPath(current, u"some-file")), 0);
    // An empty path stands for the current directory.
    EXPECT_EQ(ComparePaths(u"", current), 0);
}

TEST(Paths, LocalPathsHaveNoUniversalName) {
    const std::u16string current = platform::CurrentDirectory();
    // Each path is a copy because the call works in place; the text must be unchanged after a
    // failure. The first row expects the tests to be run from a local folder.
    for (std::u16string path : {current, std::u16string(u"C:\\Windows"), std::u16string(u"x")}) {
        const std::u16string before = path;
        EXPECT_FALSE(ToUniversalPath(path)) << Show(before);
        EXPECT_EQ(path, before);
    }
}

TEST(Paths, MappedDrivesAreUncNamesOnDriveLetters) {
    NetworkDriveMap drives;
    const std::size_t count = MapNetworkDrives(drives);
    EXPECT_EQ(count, drives.size());
    // On a machine without mapped drives this loop has nothing to check, and only the count is
    // tested.
    for (const auto& [universal, designator] : drives) {
        EXPECT_EQ(universal.rfind(u"\\\\", 0), 0u) << Show(universal);
        // An ASSERT, because the two characters are indexed next.
        ASSERT_EQ(designator.size(), 2u);
        EXPECT_GE(designator[0], u'D');
        EXPECT_EQ(designator[1], u':');
    }
}

}  // namespace

}  // namespace tev
