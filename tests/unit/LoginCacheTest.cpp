// The login cache reader against cache files written here, into a scratch folder that the
// folder-taking forms read on both targets. The forms that find the folder themselves are
// driven through XDG_DATA_HOME off Windows; Windows' known folder cannot be redirected for one
// process, and its real cache folder is shared with every other program in the prefix.
// Stored tokens are enciphered with the process-wide cryptor, as the SSO services library
// stores them. Tokens are compared, never printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sso/CryptorFactory.h"
#include "sso/LoginCache.h"
#include "support/DirectoryLink.h"
#include "support/Secrets.h"
#include "support/SparseFile.h"
#include "support/TestEnvironment.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"
#include "util/Time.h"

namespace tev {

namespace {

using testing_support::OnWindows;
using testing_support::SameSecret;
using testing_support::ScopedEnvironment;
using testing_support::ScratchFolder;

std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        for (std::size_t k = 0; k < 4; ++k) text += k <= left ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

std::vector<std::uint8_t> Encipher(const std::string& token) {
    std::vector<std::uint8_t> cipher(token.size() + 16);
    std::size_t written = 0;
    const bool ok = Quandrel::WebServices::GetCryptor()->AesEncrypt(
        reinterpret_cast<const std::uint8_t*>(token.data()), token.size(), cipher.data(), cipher.size(), written);
    EXPECT_TRUE(ok) << "the development AES key must encipher";
    cipher.resize(ok ? written : 0);
    return cipher;
}

std::string StoredToken(const std::string& token) { return Base64Encode(Encipher(token)); }

// "YYYY-MM-DDTHH:MM:SSZ" of now plus the offset.
std::string Stamp(std::chrono::seconds offset) {
    using namespace std::chrono;
    const auto moment = floor<seconds>(system_clock::now()) + offset;
    const auto day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(moment - day);
    const auto twoDigits = [](long long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(static_cast<int>(date.year())) + "-" + twoDigits(static_cast<unsigned>(date.month())) + "-" +
           twoDigits(static_cast<unsigned>(date.day())) + "T" + twoDigits(time.hours().count()) + ":" +
           twoDigits(time.minutes().count()) + ":" + twoDigits(time.seconds().count()) + "Z";
}

const std::string kExpired = "2001-02-03T04:05:06Z";
const std::string kValid = "2099-12-31T23:59:59Z";

std::string TokenElement(const std::string& expiry, const std::string& stored) {
    std::string element = "  <OAuth2Token Scope=\"openid profile\" ExpiryDate=\"" + expiry + "\" Type=\"Bearer\">\r\n";
    if (!stored.empty()) element += "    <Token><![CDATA[" + stored + "]]></Token>\r\n";
    return element + "  </OAuth2Token>\r\n";
}

std::string LoginState(const std::string& userAttribute, const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<LoginState" + userAttribute + " Server=\"production\">\r\n" +
           elements + "</LoginState>\r\n";
}

// A WebServicesCache.xml body of exactly `size` bytes that names the user.
std::string CacheBody(const std::string& userId, std::size_t size) {
    std::string body = "<WebServicesCache><User><Id>" + userId + "</Id></User>";
    const std::string close = "</WebServicesCache>";
    if (body.size() + close.size() < size) body.append(size - body.size() - close.size(), ' ');
    return body + close;
}

// UTF-16 little-endian with its byte-order mark, of ASCII text.
std::string Utf16File(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class LoginCache : public testing::Test {
protected:
    std::u16string Folder() const { return folder_.u16string(); }

    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& bytes) const {
        const std::filesystem::path path = folder_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Write times in whole seconds apart, as file systems keep them.
    std::filesystem::path WriteAged(const std::filesystem::path& relative, const std::string& bytes,
                                    int minutesAgo) const {
        const std::filesystem::path path = Write(relative, bytes);
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
        return path;
    }

    void WriteLoginState(const std::string& text) const { Write("LoginState.xml", text); }

    ScratchFolder scratch_;
    std::filesystem::path folder_ = scratch_.Path() / "Web Services";
};

TEST(ExtractBetween, TakesTheTrimmedTextBetweenTheMarkersAndMovesThePosition) {
    const struct {
        const char* name;
        std::string text;
        std::string start;
        std::string end;
        std::size_t from;
        std::string expected;
        std::size_t position;
    } cases[] = {
        {"plain", "a<b>value</b>", "<b>", "</b>", 0, "value", 4},
        {"trimmed", "<b> \t value here\r\n </b>", "<b>", "</b>", 0, "value here", 3},
        {"first start, next end", "<b>1</b><b>2</b>", "<b>", "</b>", 0, "1", 3},
        {"from a position", "<b>1</b><b>2</b>", "<b>", "</b>", 3, "2", 11},
        {"markers match exactly", "<B>1</B><b>2</b>", "<b>", "</b>", 0, "2", 11},
        {"no start", "value</b>", "<b>", "</b>", 0, "", tev::kNotFound},
        {"no end: the position stays past the start", "x<b>value", "<b>", "</b>", 0, "", 4},
        {"searching on from not found finds nothing", "<b>1</b>", "<b>", "</b>", tev::kNotFound, "", tev::kNotFound},
        {"an end before the start does not count", "</b><b>", "<b>", "</b>", 0, "", 7},
        {"only whitespace between", "<b> \r\n</b>", "<b>", "</b>", 0, "", 3},
        {"quote markers", "<X UserId=\"  abc \" Other=\"d\">", "UserId=\"", "\"", 0, "abc", 11},
    };
    for (const auto& c : cases) {
        std::size_t position = c.from;
        EXPECT_EQ(tev::ExtractBetween(c.text, c.start, c.end, &position), c.expected) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
        if (c.from == 0) {
            EXPECT_EQ(tev::ExtractBetween(c.text, c.start, c.end), c.expected) << c.name;
        }
    }
}

TEST_F(LoginCache, UserIdComesFromLoginStateTrimmedElseFromTheCache) {
    const struct {
        const char* name;
        std::optional<std::string> loginState;
        std::string expected;
    } cases[] = {
        {"attribute", LoginState(" UserId=\"abc\"", ""), "abc"},
        {"attribute with whitespace", LoginState(" UserId=\" \tabc \r\n\"", ""), "abc"},
        {"empty attribute", LoginState(" UserId=\"\"", ""), "cached-user"},
        {"blank attribute", LoginState(" UserId=\"  \"", ""), "cached-user"},
        {"no attribute", LoginState("", TokenElement(kValid, "")), "cached-user"},
        {"attribute without its closing quote", "<LoginState UserId=\"abc", "cached-user"},
        {"no LoginState.xml", std::nullopt, "cached-user"},
    };
    Write("Cache/WebServicesCache.xml", CacheBody("  cached-user\n", 400));
    for (const auto& c : cases) {
        std::filesystem::remove(folder_ / "LoginState.xml");
        if (c.loginState) WriteLoginState(*c.loginState);
        EXPECT_EQ(tev::GetCachedUserId(Folder()), c.expected) << c.name;
    }
}

TEST_F(LoginCache, TheNewestCacheLargerThan128BytesAtAnyDepthIsChosen) {
    // Each copy names the folder it lies in as its user; "top" is the cache folder itself.
    const struct {
        const char* name;
        std::vector<std::tuple<std::filesystem::path, std::size_t, int>> files;  // path, size, minutes ago
        std::optional<std::string> expected;
    } cases[] = {
        {"the newer of two", {{"A/WebServicesCache.xml", 300, 20}, {"B/C/D/WebServicesCache.xml", 300, 10}}, "B/C/D"},
        {"the newer whichever is visited first",
         {{"A/WebServicesCache.xml", 300, 10}, {"B/C/D/WebServicesCache.xml", 300, 20}},
         "A"},
        {"a newer copy of 128 bytes is passed over",
         {{"A/WebServicesCache.xml", 300, 20}, {"B/WebServicesCache.xml", 128, 10}},
         "A"},
        {"129 bytes are enough", {{"A/WebServicesCache.xml", 300, 20}, {"B/WebServicesCache.xml", 129, 10}}, "B"},
        {"any letter case", {{"A/WebServicesCache.xml", 300, 20}, {"B/webservicescache.XML", 300, 10}}, "B"},
        {"the cache folder itself", {{"WebServicesCache.xml", 300, 10}, {"A/WebServicesCache.xml", 300, 20}}, "top"},
        {"whole names only",
         {{"A/WebServicesCache.xml", 300, 20},
          {"B/WebServicesCache.xml.bak", 300, 10},
          {"C/OldWebServicesCache.xml", 300, 5}},
         "A"},
        {"only small copies", {{"A/WebServicesCache.xml", 100, 20}}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_);
        for (const auto& [path, size, minutesAgo] : c.files) {
            const std::string owner = path.has_parent_path() ? path.parent_path().generic_string() : "top";
            WriteAged(path, CacheBody(owner, size), minutesAgo);
        }
        const std::u16string found = tev::FindWebServicesCache(Folder());
        if (!c.expected) {
            EXPECT_EQ(Show(found), "") << c.name;
            EXPECT_EQ(tev::GetCachedUserId(Folder()), "") << c.name;
            continue;
        }
        const std::u16string folder =
            *c.expected == "top" ? Folder() : (folder_ / *c.expected).make_preferred().u16string();
        EXPECT_FALSE(found.empty()) << c.name;
        EXPECT_EQ(ComparePaths(GetParentPath(found), folder), 0) << c.name << ": " << Show(found);
        EXPECT_EQ(tev::GetCachedUserId(Folder()), *c.expected) << c.name;
    }
}

// Links below the cache folder are not followed: not to a newer copy outside it, not from a
// LoginState.xml that is a link to a folder, and not round a link back up.
TEST_F(LoginCache, TheCacheIsLookedForInsideTheCacheFolderOnly) {
    ScratchFolder outside;
    WriteAged("A/WebServicesCache.xml", CacheBody("A", 300), 20);
    {
        std::ofstream copy(outside.Path() / "WebServicesCache.xml", std::ios::binary);
        copy << CacheBody("outside", 300);
    }
    std::filesystem::create_directories(folder_ / "B");
    for (const auto& [link, target] :
         {std::pair{folder_ / "B" / "elsewhere", outside.Path()}, std::pair{folder_ / "LoginState.xml", outside.Path()},
          std::pair{folder_ / "B" / "up", folder_}}) {
        if (const std::string why = testing_support::MakeDirectoryLink(link, target); !why.empty()) GTEST_SKIP() << why;
    }
    const std::u16string found = tev::FindWebServicesCache(Folder());
    EXPECT_EQ(ComparePaths(found, (folder_ / "A" / "WebServicesCache.xml").make_preferred().u16string()), 0)
        << Show(found);
    EXPECT_EQ(tev::GetCachedUserId(Folder()), "A");
}

TEST_F(LoginCache, AFolderNamedLikeTheCacheIsNoCache) {
    WriteAged("A/WebServicesCache.xml", CacheBody("A", 300), 20);
    // Written last, so the newest entry of that name.
    Write("B/WebServicesCache.xml/inner.txt", std::string(4000, 'x'));
    EXPECT_EQ(tev::GetCachedUserId(Folder()), "A");
}

struct TokenCase {
    const char* name;
    std::string elements;
    int expected;  // index of the token returned, -1 for none
    bool hasToken;
};

TEST_F(LoginCache, TheTokenOfTheFirstUnexpiredElementIsDeciphered) {
    const std::vector<std::string> tokens = {"eyJhbGciOiJSUzI1NiJ9.first-token-value", "second-token-value-0123456789",
                                             "third"};
    std::vector<std::string> stored;
    for (const std::string& token : tokens) stored.push_back(StoredToken(token));
    const std::string fractional = "2099-12-31T23:59:59.250Z";
    const TokenCase cases[] = {
        {"first expired, second valid", TokenElement(kExpired, stored[0]) + TokenElement(kValid, stored[1]), 1, true},
        {"both expired", TokenElement(kExpired, stored[0]) + TokenElement(kExpired, stored[1]), -1, true},
        {"both valid", TokenElement(kValid, stored[0]) + TokenElement(kValid, stored[1]), 0, true},
        {"an hour ago, then in an hour",
         TokenElement(Stamp(-std::chrono::hours(1)), stored[0]) + TokenElement(Stamp(std::chrono::hours(1)), stored[1]),
         1, true},
        {"fractional seconds count as expired", TokenElement(fractional, stored[0]), -1, true},
        {"fractional, then valid", TokenElement(fractional, stored[0]) + TokenElement(kValid, stored[1]), 1, true},
        {"a valid element without a token takes the next element's",
         TokenElement(kValid, "") + TokenElement(kExpired, stored[1]) + TokenElement(kValid, stored[2]), 1, true},
        {"an element without expiry is passed over",
         "<OAuth2Token Scope=\"a\"><Token><![CDATA[" + stored[0] + "]]></Token></OAuth2Token>" +
             TokenElement(kValid, stored[1]),
         1, true},
        {"an unreadable expiry counts as expired", TokenElement("tomorrow", stored[0]), -1, true},
        {"an empty expiry counts as expired", TokenElement("", stored[0]), -1, true},
        {"an expiry between spaces is read", TokenElement("  " + kValid + " ", stored[2]), 2, true},
        {"an expiry outside the element's attributes does not count",
         "<OAuth2Token Scope=\"a\"><Token><![CDATA[" + stored[0] + "]]></Token><Note ExpiryDate=\"" + kValid + "\"/>",
         -1, true},
        {"a token before the unexpired element is not taken",
         TokenElement(kExpired, stored[0]) + TokenElement(kValid, ""), -1, true},
        {"a token without any element", "<Token><![CDATA[" + stored[0] + "]]></Token>", -1, true},
        {"whitespace around the stored token", TokenElement(kValid, "\r\n      " + stored[2] + "\r\n    "), 2, true},
        {"an empty CDATA section", TokenElement(kValid, " "), -1, true},
        {"an empty token element",
         "<OAuth2Token ExpiryDate=\"" + kValid + "\"><Token></Token><Token><![CDATA[" + stored[0] + "]]></Token>", 0,
         false},
        {"no elements", "", -1, false},
    };
    for (const TokenCase& c : cases) {
        WriteLoginState(LoginState(" UserId=\"u\"", c.elements));
        const std::string expected = c.expected < 0 ? "" : tokens[static_cast<std::size_t>(c.expected)];
        EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(Folder()), expected)) << c.name;
        EXPECT_EQ(tev::HasCachedToken(Folder()), c.hasToken) << c.name;
    }
}

TEST_F(LoginCache, StoredTextThatIsNotBase64DecodesOnlyUpToItsFirstStrangeCharacter) {
    const std::string token = "abcdefghijklmnopqrstuvwxyz-0123456789";
    const std::string stored = StoredToken(token);
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"no Base64 at all", "%%%% not base64 %%%%", ""},
        {"a URL-safe tail ends the decoding", stored + "-_-tail", token},
        {"a space ends the decoding", stored + " " + stored, token},
        // 22 characters give the first 16 bytes, one block whose padding is the token's text.
        {"one block cut from the token", stored.substr(0, 22), ""},
        {"not a whole block", stored.substr(0, 20), ""},
        {"a '=' in the middle", stored.substr(0, 24) + "=" + stored.substr(24), ""},
    };
    for (const auto& c : cases) {
        WriteLoginState(LoginState("", TokenElement(kValid, c.text)));
        EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(Folder()), c.expected)) << c.name;
    }
}

TEST_F(LoginCache, Utf16FilesWithAByteOrderMarkAreRead) {
    const std::string token = "utf16-token-value";
    WriteLoginState(Utf16File(LoginState(" UserId=\" wide-user \"", TokenElement(kValid, StoredToken(token)))));
    EXPECT_EQ(tev::GetCachedUserId(Folder()), "wide-user");
    EXPECT_TRUE(tev::HasCachedToken(Folder()));
    EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(Folder()), token));

    // 70 characters are 142 bytes in UTF-16, so the copy is large enough to be chosen.
    WriteLoginState(LoginState("", ""));
    Write("Cache/WebServicesCache.xml", Utf16File(CacheBody("wide-cached", 70)));
    EXPECT_EQ(tev::GetCachedUserId(Folder()), "wide-cached");
}

TEST_F(LoginCache, AMissingFolderOrFileGivesNothing) {
    for (const std::u16string& folder : {Folder(), JoinPath(Folder(), u"missing")}) {
        EXPECT_EQ(tev::ReadLoginState(folder), "");
        EXPECT_EQ(Show(tev::FindWebServicesCache(folder)), "");
        EXPECT_EQ(tev::GetCachedUserId(folder), "");
        EXPECT_FALSE(tev::HasCachedToken(folder));
        EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(folder), ""));
    }
}

TEST_F(LoginCache, AHugeLoginStateReadsAsNone) {
    // A real client's file holds kilobytes; a giant one must not be read into memory.
    std::filesystem::create_directories(folder_);
    const std::string why = testing_support::MakeSparseFile(folder_ / "LoginState.xml", std::uint64_t{1} << 30);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(tev::ReadLoginState(Folder()), "");
    EXPECT_EQ(tev::GetCachedUserId(Folder()), "");
    EXPECT_FALSE(tev::HasCachedToken(Folder()));
}

TEST_F(LoginCache, NoFolderReadsNothingFromTheCurrentDirectory) {
    WriteLoginState(LoginState(" UserId=\"here\"", TokenElement(kValid, StoredToken("token"))));
    Write("WebServicesCache.xml", CacheBody("here", 300));
    const std::filesystem::path original = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const std::string userId = tev::GetCachedUserId(u"");
    const bool hasToken = tev::HasCachedToken(u"");
    const std::string token = tev::GetCachedAccessToken(u"");
    const std::u16string cache = tev::FindWebServicesCache(u"");
    std::filesystem::current_path(original);
    EXPECT_EQ(userId, "");
    EXPECT_FALSE(hasToken);
    EXPECT_TRUE(SameSecret(token, ""));
    EXPECT_EQ(Show(cache), "");
}

TEST(LoginCacheFolder, IsQuandrelWebServicesInTheLocalApplicationData) {
    const std::u16string localAppData = GetFolderPath(FolderId::LocalAppData);
    ASSERT_FALSE(localAppData.empty());
    EXPECT_EQ(Show(tev::GetCacheFolder()), Show(JoinPath(JoinPath(localAppData, u"Quandrel"), u"Web Services")));
}

TEST_F(LoginCache, TheFormsWithoutAFolderReadTheUsersCacheFolder) {
    if (OnWindows()) GTEST_SKIP() << "Windows' local application data cannot be redirected for one process";
    const std::filesystem::path localAppData = scratch_.Path() / "data";
    ScopedEnvironment data("XDG_DATA_HOME", localAppData.string());
    folder_ = localAppData / "Quandrel" / "Web Services";
    EXPECT_EQ(Show(tev::GetCacheFolder()), folder_.string());

    EXPECT_EQ(tev::GetCachedUserId(), "");
    EXPECT_FALSE(tev::HasCachedToken());
    EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(), ""));

    const std::string token = "token-of-the-users-cache";
    const std::string text = LoginState("", TokenElement(kValid, StoredToken(token)));
    WriteLoginState(text);
    const std::filesystem::path cache = Write("x/y/WebServicesCache.xml", CacheBody("folder-user", 200));
    EXPECT_EQ(tev::ReadLoginState(), text);
    EXPECT_EQ(Show(tev::FindWebServicesCache()), cache.string());
    EXPECT_EQ(tev::GetCachedUserId(), "folder-user");
    EXPECT_TRUE(tev::HasCachedToken());
    EXPECT_TRUE(SameSecret(tev::GetCachedAccessToken(), token));
}

TEST(DecryptCachedToken, RecoversTokensOfAnyLength) {
    // Up to and across the cryptor's 512-byte pieces, and one padding block exactly.
    for (std::size_t length : {1u, 15u, 16u, 17u, 511u, 512u, 513u, 2000u}) {
        std::string token(length, 'x');
        for (std::size_t i = 0; i < length; ++i) token[i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(SameSecret(tev::DecryptCachedToken(Encipher(token)), token)) << length;
    }
    EXPECT_EQ(tev::DecryptCachedToken({}), "");
}

// The reading as written down step by step, to hold the one-pass search to it.
std::size_t ReferenceUnexpiredTokenStart(const std::string& text, std::int64_t now) {
    std::size_t position = 0;
    for (;;) {
        const std::string attributes = tev::ExtractBetween(text, "<OAuth2Token ", ">", &position);
        const std::string expiry = tev::ExtractBetween(attributes, "ExpiryDate=\"", "\"");
        if (!expiry.empty() && now <= ParseUtcTimestamp(expiry)) return position;
        if (position == tev::kNotFound) return position;
    }
}

TEST(FindUnexpiredTokenStart, AgreesWithTheStepByStepReadingOnAnyLayoutOfMarkers) {
    const std::vector<std::string> pieces = {"<OAuth2Token ",
                                             ">",
                                             "ExpiryDate=\"",
                                             "\"",
                                             kValid,
                                             kExpired,
                                             "2099-12-31T23:59:59.5Z",
                                             " ",
                                             "\r\n",
                                             "x",
                                             "<OAuth2Token ExpiryDate=\"" + kValid + "\">",
                                             "<OAuth2Token ExpiryDate=\"" + kExpired + "\">"};
    std::mt19937 random(12);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 14);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text;
        for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        ASSERT_EQ(tev::FindUnexpiredTokenStart(text), ReferenceUnexpiredTokenStart(text, now)) << text;
    }
}

}  // namespace

}  // namespace tev
