// The login cache reader over any LoginState.xml and WebServicesCache.xml contents, in a
// scratch cache folder: it never fails, and its answers are those of a reader written here
// straight from the rules (markers found with plain searches, every token element tried in
// turn, the newest cache copy over 128 bytes).
//
// Input: sections separated by the line "=====": LoginState.xml, then up to four copies of
// WebServicesCache.xml at several depths and letter cases. An empty section writes no file.
// "@TOKEN@" in LoginState.xml stands for a token enciphered with the deployment's AES key.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sso/CryptorFactory.h"
#include "sso/LoginCache.h"
#include "support/FuzzSupport.h"
#include "util/Files.h"
#include "util/Text.h"
#include "util/Time.h"

namespace tev {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSectionBreak = "\n=====\n";
constexpr std::string_view kTokenPlaceholder = "@TOKEN@";
constexpr std::size_t kCopies = 4;
const char* const kCopyPaths[kCopies] = {"WebServicesCache.xml", "a/webservicescache.XML", "a/b/WEBSERVICESCACHE.xml",
                                         "z/WebServicesCache.xml"};

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        for (std::size_t k = 0; k < 4; ++k) text += k <= left ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// A token for the fuzzer to place; nobody's secret.
const std::string& StoredToken() {
    static const std::string stored = [] {
        const std::string token = "fuzzing-token-4f1c2a";
        std::vector<std::uint8_t> cipher(token.size() + 16);
        std::size_t written = 0;
        const bool ok = Quandrel::WebServices::GetCryptor()->AesEncrypt(
            reinterpret_cast<const std::uint8_t*>(token.data()), token.size(), cipher.data(), cipher.size(), written);
        fuzz::Check(ok, "the deployment's AES key enciphers");
        cipher.resize(written);
        return Base64Encode(cipher);
    }();
    return stored;
}

std::vector<std::string> Sections(std::string_view input) {
    std::vector<std::string> sections;
    for (;;) {
        const std::size_t at = input.find(kSectionBreak);
        sections.emplace_back(input.substr(0, at));
        if (at == std::string_view::npos || sections.size() == kCopies + 1) return sections;
        input.remove_prefix(at + kSectionBreak.size());
    }
}

void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

void SetWriteTime(const fs::path& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    fuzz::Check(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "a scratch file's time can be set");
}

// The rules' marker search: the trimmed text between the first `start` at or after the
// position and the next `end` after it.
std::string Between(const std::string& text, const std::string& start, const std::string& end,
                    std::size_t* position = nullptr) {
    std::size_t from = position ? *position : 0;
    const std::size_t found = from > text.size() ? std::string::npos : text.find(start, from);
    if (found == std::string::npos) {
        if (position) *position = tev::kNotFound;
        return {};
    }
    from = found + start.size();
    if (position) *position = from;
    const std::size_t last = text.find(end, from);
    if (last == std::string::npos) return {};
    return TrimWhitespace(text.substr(from, last - from));
}

std::size_t ReferenceUnexpiredTokenStart(const std::string& text, std::int64_t now) {
    std::size_t position = 0;
    for (;;) {
        const std::string attributes = Between(text, "<OAuth2Token ", ">", &position);
        const std::string expiry = Between(attributes, "ExpiryDate=\"", "\"");
        if (!expiry.empty() && now <= ParseUtcTimestamp(expiry)) return position;
        if (position == tev::kNotFound) return position;
    }
}

std::string Lengths(const std::string& found, const std::string& expected) {
    return std::to_string(found.size()) + " bytes instead of " + std::to_string(expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Without a token that deciphers, the token comparison below would hold for the wrong reason.
    const fs::path folder = fuzz::ScratchFolder() / "check";
    fs::create_directories(folder);
    fuzz::WriteFile(folder / "LoginState.xml", "<OAuth2Token ExpiryDate=\"2999-01-01T00:00:00Z\"><Token><![CDATA[" +
                                                   StoredToken() + "]]></Token>");
    fuzz::Check(!tev::GetCachedAccessToken(fuzz::WidePath(folder)).empty(), "a stored token deciphers");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const fs::path folder = fuzz::ScratchFolder() / "Web Services";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> sections = Sections(std::string_view(reinterpret_cast<const char*>(bytes), size));
    ReplaceAll(sections[0], kTokenPlaceholder, StoredToken());
    if (!sections[0].empty()) fuzz::WriteFile(folder / "LoginState.xml", sections[0]);

    // Write times set apart by each copy's first byte, so that exactly one copy is the newest.
    constexpr std::time_t kEpoch = 1'600'000'000;
    fs::path newest;
    std::time_t newestTime = 0;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].empty()) continue;
        const fs::path path = folder / kCopyPaths[i - 1];
        fs::create_directories(path.parent_path());
        fuzz::WriteFile(path, sections[i]);
        const std::time_t time = kEpoch + static_cast<unsigned char>(sections[i][0]) * 10 + static_cast<std::time_t>(i);
        SetWriteTime(path, time);
        if (sections[i].size() > 128 && time > newestTime) {
            newest = path;
            newestTime = time;
        }
    }
    // A folder of that name, newer than every file, holds no cache of its own.
    const fs::path decoy = folder / "d" / "WebServicesCache.xml";
    fs::create_directories(decoy);
    fuzz::WriteFile(decoy / "inside", std::string(200, 'x'));
    SetWriteTime(decoy, kEpoch + 10'000);

    const std::u16string cacheFolder = fuzz::WidePath(folder);
    const std::string state = ReadTextFile(fuzz::WidePath(folder / "LoginState.xml"));
    fuzz::Check(tev::ReadLoginState(cacheFolder) == state, "LoginState.xml reads as a text file");

    const std::u16string found = tev::FindWebServicesCache(cacheFolder);
    fuzz::Check(fs::path(found).lexically_normal() == newest.lexically_normal(),
                "the newest cache copy over 128 bytes is chosen");

    std::string userId = Between(state, "UserId=\"", "\"");
    if (userId.empty() && !newest.empty()) userId = Between(ReadTextFile(fuzz::WidePath(newest)), "<Id>", "</Id>");
    const std::string cachedUserId = tev::GetCachedUserId(cacheFolder);
    fuzz::Check(cachedUserId == userId, "the user is the reference reader's", Lengths(cachedUserId, userId));

    fuzz::Check(tev::HasCachedToken(cacheFolder) == !Between(state, "Token>", "</").empty(),
                "a stored token is seen as the reference reader sees it");

    const std::int64_t now = std::time(nullptr);
    std::size_t position = ReferenceUnexpiredTokenStart(state, now);
    fuzz::Check(tev::FindUnexpiredTokenStart(state) == position, "the first unexpired token element is found");

    const std::string stored = Between(state, "<Token><![CDATA[", "]]></Token>", &position);
    std::string token;
    if (!stored.empty()) {
        std::vector<std::uint8_t> enciphered;
        Base64Decode(stored, enciphered);
        token = tev::DecryptCachedToken(enciphered);
    }
    const std::string cachedToken = tev::GetCachedAccessToken(cacheFolder);
    fuzz::Check(cachedToken == token, "the token is the reference reader's", Lengths(cachedToken, token));
    return 0;
}

}  // namespace tev
