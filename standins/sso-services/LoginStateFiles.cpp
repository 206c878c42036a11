#include "LoginStateFiles.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "Base64Encode.h"
#include "PrivateFiles.h"
#include "StateFiles.h"
#include "UtcTime.h"
#include "XmlDocument.h"
#include "util/DirectoryWalker.h"
#include "util/Files.h"
#include "util/Paths.h"
#include "util/Text.h"
#include "util/Time.h"

namespace Quandrel::WebServices::Standin {

using tev::Base64Decode;
using tev::GetPathSize;
using tev::JoinPath;
using tev::kUnknownSize;
using tev::ParseUtcTimestamp;
using tev::ReadTextFile;
using tev::TrimWhitespace;
using tev::Utf8ToUtf16;

namespace {

// Far more than a login state with a handful of tokens.
constexpr std::uint64_t kMaxStateFileSize = 1024 * 1024;
// Tokens are short texts; a longer one is not the stand-in's.
constexpr std::size_t kMaxTokenBytes = 4096;

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + EscapeXml(value) + "\"";
}

// Each folder of the state is the user's alone.
bool EnsureStateFolders(const std::u16string& stateFolder, std::int32_t server) {
    const std::filesystem::path state(stateFolder);
    return standin::EnsurePrivateFolder(state) && standin::EnsurePrivateFolder(state / "Cache") &&
           standin::EnsurePrivateFolder(state / "Cache" / ServerName(server));
}

std::string EncipherToken(const std::string& token, IRsaCryptor& cryptor) {
    std::vector<std::uint8_t> cipher((token.size() / 16 + 1) * 16);
    std::size_t written = 0;
    if (token.empty() || !cryptor.AesEncrypt(reinterpret_cast<const std::uint8_t*>(token.data()), token.size(),
                                             cipher.data(), cipher.size(), written)) {
        return {};
    }
    return Base64Encode(cipher.data(), written);
}

std::optional<std::string> DecipherToken(const std::string& text, IRsaCryptor& cryptor) {
    std::vector<std::uint8_t> cipher;
    if (Base64Decode(TrimWhitespace(text), cipher) == 0 || cipher.size() > kMaxTokenBytes) return std::nullopt;
    std::vector<std::uint8_t> plain(cipher.size());
    std::size_t written = 0;
    if (!cryptor.AesDecrypt(cipher.data(), cipher.size(), plain.data(), plain.size(), written) || written == 0) {
        return std::nullopt;
    }
    return std::string(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(written));
}

std::optional<std::int32_t> ParseInteger(const std::string* text) {
    if (!text) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

std::string AttributeOr(const XmlElement& element, const char* name) {
    const std::string* value = element.Attribute(name);
    return value ? *value : std::string();
}

}  // namespace

const char* ServerName(std::int32_t server) { return server == 1 ? "Staging" : "Production"; }

std::u16string LoginStatePath(const std::u16string& stateFolder) { return JoinPath(stateFolder, kLoginStateFileName); }

std::u16string WebServicesCachePath(const std::u16string& stateFolder, std::int32_t server) {
    return JoinPath(JoinPath(JoinPath(stateFolder, u"Cache"), Utf8ToUtf16(ServerName(server))),
                    kWebServicesCacheFileName);
}

std::optional<SignIn> ReadLoginState(const std::u16string& stateFolder, IRsaCryptor& cryptor) {
    const std::u16string path = LoginStatePath(stateFolder);
    const std::uint64_t size = GetPathSize(path);
    if (size == kUnknownSize || size > kMaxStateFileSize) return std::nullopt;
    XmlDocument document;
    if (!document.Parse(ReadTextFile(path)) || document.Root()->name != "LoginState") return std::nullopt;
    const XmlElement* login = document.Child(*document.Root(), "Login");
    if (!login) return std::nullopt;
    SignIn signIn;
    signIn.userId = TrimWhitespace(AttributeOr(*login, "UserId"));
    const std::optional<std::int32_t> server = ParseInteger(login->Attribute("Server"));
    if (signIn.userId.empty() || !server || (*server != 0 && *server != 1)) return std::nullopt;
    signIn.server = *server;
    signIn.displayName = AttributeOr(*login, "DisplayName");
    signIn.email = AttributeOr(*login, "Email");
    signIn.signedInAt = ParseUtcTimestamp(AttributeOr(*login, "LoginDate"));
    signIn.oauth2 = AttributeOr(*login, "OAuth2") == "true";
    for (const XmlElement* element : document.Children(*login, "OAuth2Token")) {
        const XmlElement* tokenText = document.Child(*element, "Token");
        const std::optional<std::int32_t> type = ParseInteger(element->Attribute("Type"));
        if (!tokenText || !type) continue;
        std::optional<std::string> token = DecipherToken(tokenText->text, cryptor);
        if (!token) continue;
        StoredToken stored;
        stored.type = *type;
        stored.scope = AttributeOr(*element, "Scope");
        stored.token = std::move(*token);
        stored.issuedAt = ParseUtcTimestamp(AttributeOr(*element, "IssueDate"));
        stored.expiresAt = ParseUtcTimestamp(AttributeOr(*element, "ExpiryDate"));
        signIn.tokens.push_back(std::move(stored));
    }
    return signIn;
}

bool WriteLoginState(const std::u16string& stateFolder, const SignIn* signIn, IRsaCryptor& cryptor) {
    std::string text = kXmlDeclaration;
    text += "<LoginState" + Attribute("Version", "1") + Attribute("Updated", FormatUtcTimestamp(CurrentUnixTime()));
    if (!standin::EnsurePrivateFolder(std::filesystem::path(stateFolder))) return false;
    if (!signIn) {
        text += "/>\r\n";
        return standin::ReplaceFileAtomically(std::filesystem::path(LoginStatePath(stateFolder)), text);
    }
    text += ">\r\n  <Login" + Attribute("UserId", signIn->userId) +
            Attribute("Server", std::to_string(signIn->server)) + Attribute("ServerName", ServerName(signIn->server)) +
            Attribute("DisplayName", signIn->displayName) + Attribute("Email", signIn->email) +
            Attribute("LoginDate", FormatUtcTimestamp(signIn->signedInAt)) +
            Attribute("OAuth2", signIn->oauth2 ? "true" : "false") + ">\r\n";
    for (const StoredToken& token : signIn->tokens) {
        const std::string cipher = EncipherToken(token.token, cryptor);
        if (cipher.empty()) return false;
        // The reader finds the token by "<Token><![CDATA[" and "]]></Token>", written without a gap.
        text += "    <OAuth2Token" + Attribute("Type", std::to_string(token.type)) + Attribute("Scope", token.scope) +
                Attribute("IssueDate", FormatUtcTimestamp(token.issuedAt)) +
                Attribute("ExpiryDate", FormatUtcTimestamp(token.expiresAt)) + ">\r\n      <Token><![CDATA[" + cipher +
                "]]></Token>\r\n    </OAuth2Token>\r\n";
    }
    text += "  </Login>\r\n</LoginState>\r\n";
    return standin::ReplaceFileAtomically(std::filesystem::path(LoginStatePath(stateFolder)), text);
}

bool WriteWebServicesCache(const std::u16string& stateFolder, const SignIn& signIn) {
    std::string text = kXmlDeclaration;
    text += "<WebServicesCache" + Attribute("Version", "1") + Attribute("Server", std::to_string(signIn.server)) +
            Attribute("ServerName", ServerName(signIn.server)) +
            Attribute("Updated", FormatUtcTimestamp(CurrentUnixTime())) + ">\r\n  <User>\r\n    <Id>" +
            EscapeXml(signIn.userId) + "</Id>\r\n    <DisplayName>" + EscapeXml(signIn.displayName) +
            "</DisplayName>\r\n    <Email>" + EscapeXml(signIn.email) +
            "</Email>\r\n  </User>\r\n</WebServicesCache>\r\n";
    return EnsureStateFolders(stateFolder, signIn.server) &&
           standin::ReplaceFileAtomically(std::filesystem::path(WebServicesCachePath(stateFolder, signIn.server)),
                                          text);
}

bool RemoveStateFile(const std::u16string& path) {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(path), error);
    return !error;
}

FileSetAside::~FileSetAside() { PutBack(); }

bool FileSetAside::MoveAside(const std::u16string& path) {
    const std::filesystem::path original(path);
    standin::RemoveStaleTemporaries(original);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(original, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error) return false;
    const std::filesystem::path aside = standin::TemporaryPathBeside(original, "old");
    if (!standin::MoveOver(original, aside)) return false;
    original_ = original;
    aside_ = aside;
    return true;
}

bool FileSetAside::PutBack() {
    if (aside_.empty()) return true;
    const bool moved = standin::MoveOver(aside_, original_);
    if (moved) aside_.clear();
    return moved;
}

void FileSetAside::Drop() {
    if (aside_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(aside_, ignored);
    aside_.clear();
}

}  // namespace Quandrel::WebServices::Standin
