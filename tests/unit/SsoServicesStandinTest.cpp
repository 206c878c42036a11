// The stand-in SSO services library beside the test programs, end to end through the adapter.
// Each test points it at a settings file of its own (SSOClient.config in a scratch folder,
// handed over as the support-file search path) with its state in that folder. Tokens are
// compared, never printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DeploymentSettings.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "sso/ConsumerCredentials.h"
#include "sso/CryptorFactory.h"
#include "sso/LoginCache.h"
#include "sso/OAuth2Token.h"
#include "sso/SignDataCallback.h"
#include "sso/SsoServicesAdapter.h"
#include "sso/WebServicesConfiguration.h"
#include "sso/WebServicesUIManager.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/LoginCacheFolder.h"
#include "support/SsoServicesDouble.h"
#include "support/StateFaults.h"
#include "support/TestEnvironment.h"
#include "util/Text.h"
#include "util/Time.h"

namespace tev {

namespace {

namespace fs = std::filesystem;
using Quandrel::WebServices::OAuth2Token;
using Quandrel::WebServices::OAuth2TokenSpec;
using Quandrel::WebServices::OAuth2TokenType;
using Quandrel::WebServices::Server;
using Quandrel::WebServices::WebServicesConfiguration;
using Quandrel::WebServices::WebServicesManager;
using Quandrel::WebServicesUI::WebServicesUIManager;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using tev::SsoServicesAdapter;
using tev::SsoServicesLibrary;

// WriteSettings puts this id in the profile, so a sign-in under those settings must report exactly
// this string. The test without settings expects the same id from the default profile and spells
// it out again when it searches Profile.xml, so a change here has to be made there too.
constexpr char kUser[] = "dev.user@example.com";

// A missing or unreadable file gives an empty string and no error. The tests rely on this where a
// failed sign-in may have left no LoginState.xml at all: looking for a user id in the empty text
// simply finds none.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// request reads the whole new text. Binary mode keeps the line ends as written on Windows too. The
// folder must exist already, because opening a file does not create one.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Takes the text after the first start and up to the first end that follows it, without either
// marker. From UserId="x" Server="1", the markers Server=" and " give 1. The search for end begins
// behind start, so the quote that closes start is not taken for the end. If either marker is
// missing the result is empty, the same as for an empty value.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return {};
    const std::size_t to = text.find(end, from + start.size());
    return to == std::string::npos ? std::string() : text.substr(from + start.size(), to - from - start.size());
}

// The token LoginState.xml holds, deciphered as the wrapper's cache reader does it.
std::string StoredToken(const fs::path& loginState) {
    std::vector<std::uint8_t> cipher;
    Base64Decode(Between(ReadFile(loginState), "<Token><![CDATA[", "]]></Token>"), cipher);
    // Without a token element, or with text that gives no bytes, there is nothing to decipher, so
    // the callers see an empty string, as they do for a login state that holds no token.
    if (cipher.empty()) return {};
    std::vector<std::uint8_t> plain(cipher.size());
    // The buffer is as long as the cipher text, while the deciphered text may be shorter. Only the
    // first written bytes belong to the token; without the cut, the zero bytes left in the buffer
    // would make the comparisons with an issued token fail.
    std::size_t written = 0;
    Quandrel::WebServices::GetCryptor()->AesDecrypt(cipher.data(), cipher.size(), plain.data(), plain.size(), written);
    return std::string(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(written));
}

// Whole seconds with the fraction dropped, so that the value can be compared directly with what
// ParseUtcTimestamp makes of an ExpiryDate.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Signs as the wrapper does, then spoils the signature.
int SpoiltSignature(const char* data, int length, char* signature, int capacity, void* context) {
    const int written = Quandrel::WebServices::SignDataCallback(data, length, signature, capacity, context);
    // Flips the lowest bit of the middle byte and keeps the length, so the signature can be
    // refused only for its content, not for its size. With 88 bytes written, byte 44 changes, for
    // example from 0x41 to 0x40. When signing has failed or written nothing, the result is passed
    // on untouched.
    if (written > 0) signature[written / 2] = static_cast<char>(signature[written / 2] ^ 0x01);
    return written;
}

// Stands for a caller that fails to sign: it leaves the buffer alone and reports a negative
// length. That is a different case from a wrong signature and from having no callback.
int NoSignature(const char*, int, char*, int, void*) { return -1; }

// Gives each test its own scratch folder, settings file, adapter and log capture. The services
// library itself is shared by the whole process, and so is the server last chosen in it, which is
// why tests that switch to staging go back to production at their end.
class SsoStandin : public testing::Test {
protected:
    void SetUp() override {
        // TearDown destroys the singleton manager, so the logger is asked for with kGetOrCreate
        // and given the capturing callback anew in each test, before the first call that might
        // log.
        Logger::GetLogger(SingletonAccess::kGetOrCreate)->SetCallback(LogCapture::Callback());
        WriteSettings();
        // The stand-in's state and log stay in the test's folder also for calls that come
        // before a request sets the search path.
        WebServicesManager::SetSupportFileSearchPaths(folder_.Path().u16string(), library_);
    }
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    // This must agree with the StateFolder element in WriteSettings. The relative name there is
    // taken from the folder that holds the settings file, not from the current directory.
    fs::path State() const { return folder_.Path() / "state"; }
    fs::path LoginState() const { return State() / "LoginState.xml"; }
    // The server is given by its folder name, Production or Staging, and not by the number that
    // LoginState.xml uses.
    fs::path Cache(const char* server) const { return State() / "Cache" / server / "WebServicesCache.xml"; }

    // Both arguments go into the XML as they are: offline as the text of its element, more as
    // markup just before the root closes. Tests rewrite the file between two requests and expect
    // the next request to follow the new settings without a new adapter.
    void WriteSettings(const std::string& offline = "false", const std::string& more = "") const {
        WriteFile(folder_.Path() / "SSOClient.config",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SSOClient>\n  <StateFolder>state</StateFolder>\n"
                  "  <Offline>" +
                      offline + "</Offline>\n  <Profile UserId=\"" + kUser +
                      "\" DisplayName=\"Dev User\" Email=\"dev.user@example.com\"/>\n" + more + "</SSOClient>\n");
    }

    // One request as the handler makes it: the operation, then the user interface released.
    JsonValue Ask(const char* request, bool login, std::int32_t* result = nullptr) {
        // One value carries the request in and the answer out. The adapter replaces the parsed
        // request with user_info and, if one was asked for and granted, access_token; a null
        // answer means that nobody is signed in. That is not an error in itself, so tests that
        // care about the return code pass result as well.
        JsonValue answer;
        EXPECT_TRUE(answer.Parse(request));
        const std::int32_t code = login ? adapter_.Login(answer) : adapter_.GetUserID(answer);
        // Done after failed operations too, so that the next request begins without a user
        // interface left over from this one.
        adapter_.ReleaseWebServicesUI();
        if (result) *result = code;
        return answer;
    }

    std::string UserOf(const JsonValue& answer) const { return answer.Get("user_info").Get("user_id").GetString(); }
    std::string Log() const { return ReadFile(State() / "QnSSOServices.log"); }

    // Temporary files anywhere in the state.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        // The error code overloads are used for both construction and increment, since the plain
        // ones throw. If the state folder does not exist, the iterator starts at its end and the
        // list stays empty, which counts as no temporary files.
        for (fs::recursive_directory_iterator entry(State(), error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name.find(".new-") != std::string::npos || name.find(".old-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // Members are initialised in the order they are declared and destroyed in reverse. The adapter
    // is built from library_ and the path of folder_, so it must stay below both, and it is gone
    // before the scratch folder is.
    SsoServicesLibrary& library_ = SsoServicesLibrary::BesideThisLibrary();
    ScratchFolder folder_;
    SsoServicesAdapter adapter_{library_, folder_.Path().u16string()};
    LogCapture logs_;
};

TEST_F(SsoStandin, SignsInIssuesAndRefreshesTokensAndSignsOut) {
    // Starts at a value other than success, so that the zero expected below can only come from the
    // request.
    std::int32_t result = -1;
    JsonValue answer = Ask(R"({"access_token": true})", false, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answer.IsNull()) << "nobody signed in yet";

    answer = Ask("{}", true, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(UserOf(answer), kUser);
    EXPECT_TRUE(answer.Get("user_info").Get("logged_in").AsBool());
    EXPECT_FALSE(answer.HasMember("access_token"));
    const std::string loginState = ReadFile(LoginState());
    EXPECT_EQ(Between(loginState, "UserId=\"", "\""), kUser);
    EXPECT_EQ(Between(ReadFile(Cache("Production")), "<Id>", "</Id>"), kUser);
    EXPECT_GT(fs::file_size(Cache("Production")), 128u) << "the cache reader skips smaller copies";

    answer = Ask(R"({"access_token": true})", false, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(UserOf(answer), kUser);
    const std::string token = answer.Get("access_token").GetString();
    EXPECT_GE(token.size(), 40u);
    // Tokens are compared inside EXPECT_TRUE because EXPECT_EQ would print both values when they
    // differ. Keep this form wherever a token is checked.
    EXPECT_TRUE(StoredToken(LoginState()) == token) << "LoginState.xml holds the token issued, enciphered";
    const std::string attributes = Between(ReadFile(LoginState()), "<OAuth2Token ", ">");
    const std::int64_t expiry = ParseUtcTimestamp(Between(attributes, "ExpiryDate=\"", "\""));
    // A lifetime of 3600 seconds leaves 600 to spare here, so a slow run between issuing the token
    // and this check does not fail the test.
    EXPECT_GT(expiry, Now() + 3000) << "an hour by default";
    EXPECT_TRUE(Ask(R"({"access_token": 1})", false).Get("access_token").GetString() == token)
        << "a token that has not expired is handed out again";

    // Time passes: the stored token expires, and Login refreshes it.
    std::string expired = ReadFile(LoginState());
    // Only the value of ExpiryDate is exchanged, for a date long past; the enciphered token and
    // everything else stay as they were written. The refresh that follows can therefore have no
    // other cause than the expiry.
    const std::string stamp = Between(expired, "ExpiryDate=\"", "\"");
    expired.replace(expired.find(stamp), stamp.size(), "2000-01-01T00:00:00Z");
    WriteFile(LoginState(), expired);
    answer = Ask("{}", true, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(logs_.Contains(kLogInfo, "Login expired - refreshing the token"));
    const std::string refreshed = StoredToken(LoginState());
    EXPECT_FALSE(refreshed.empty());
    EXPECT_FALSE(refreshed == token);
    EXPECT_TRUE(Ask(R"({"access_token": true})", false).Get("access_token").GetString() == refreshed);

    answer = Ask(R"({"logged_in": false})", true, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_EQ(ReadFile(LoginState()).find("UserId="), std::string::npos);
    // The text Token> ends both the opening and the closing tag of the token element, so one
    // search shows that the login state has kept no token in either form.
    EXPECT_EQ(ReadFile(LoginState()).find("Token>"), std::string::npos);
    EXPECT_FALSE(fs::exists(Cache("Production")));
    EXPECT_TRUE(Ask(R"({"access_token": true})", false).IsNull());
    EXPECT_FALSE(logs_.Mentions(token)) << "no token in the log";
}

// The wrapper's login cache reader over the files the stand-in writes.
TEST_F(SsoStandin, TheLoginCacheReaderReadsTheFilesItWrites) {
    const std::u16string state = State().u16string();
    EXPECT_EQ(tev::GetCachedUserId(state), "") << "nobody signed in yet";
    Ask("{}", true);
    EXPECT_EQ(tev::GetCachedUserId(state), kUser);
    EXPECT_FALSE(tev::HasCachedToken(state)) << "no token issued yet";
    // The reader returns the path of the cache file it picked, here the production one, because
    // the sign-in named no other server.
    EXPECT_EQ(tev::FindWebServicesCache(state), Cache("Production").u16string());

    const std::string token = Ask(R"({"access_token": true})", false).Get("access_token").GetString();
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(tev::HasCachedToken(state));
    EXPECT_TRUE(tev::GetCachedAccessToken(state) == token) << "the stored token, deciphered";

    // Without LoginState.xml the user comes from the web services' cache.
    const std::string loginState = ReadFile(LoginState());
    fs::remove(LoginState());
    EXPECT_EQ(tev::GetCachedUserId(state), kUser);
    // The web services' cache can supply the user id but not a token; that is kept in
    // LoginState.xml alone.
    EXPECT_TRUE(tev::GetCachedAccessToken(state).empty());

    // An expired token is still a stored token, but none to hand out.
    std::string expired = loginState;
    const std::string stamp = Between(expired, "ExpiryDate=\"", "\"");
    expired.replace(expired.find(stamp), stamp.size(), "2000-01-01T00:00:00Z");
    WriteFile(LoginState(), expired);
    EXPECT_TRUE(tev::HasCachedToken(state));
    EXPECT_TRUE(tev::GetCachedAccessToken(state).empty());
    WriteFile(LoginState(), loginState);

    // A sign-in on staging moves the web services' cache; a sign-out leaves nobody at all.
    Ask(R"({"helvix_env": "stg"})", true);
    EXPECT_EQ(tev::FindWebServicesCache(state), Cache("Staging").u16string());
    Ask(R"({"logged_in": false})", true);
    EXPECT_EQ(tev::GetCachedUserId(state), "");
    EXPECT_FALSE(tev::HasCachedToken(state));
    EXPECT_TRUE(tev::GetCachedAccessToken(state).empty());
    EXPECT_EQ(tev::FindWebServicesCache(state), u"");
    // The stand-in keeps the server chosen for the whole process: production again for the rest.
    Ask(R"({"helvix_env": "prod"})", false);
}

TEST_F(SsoStandin, ATokenNeedsTheCallersSignature) {
    Ask("{}", true);
    ASSERT_TRUE(fs::exists(LoginState()));
    // The manager is called directly from here on, so the test takes the steps a request would
    // take: initialise the web services, restore the stored sign-in, then ask for a token. The
    // release at the end of the test belongs to this call.
    adapter_.InitializeWebServices();
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    ASSERT_TRUE(manager.RestoreLogin());
    const OAuth2TokenSpec spec(OAuth2TokenType::UserAccess, u"data:read", library_);
    // The three cases are a wrong signature, a callback that fails, and no callback at all. The
    // null pointer has to be written with its type, since a bare nullptr differs in type from the
    // two function pointers and the type of the list could not be deduced.
    for (const QnSsoSignDataCallback callback : {&SpoiltSignature, &NoSignature, QnSsoSignDataCallback{nullptr}}) {
        // A new token object for each callback, so that nothing from an earlier round can be taken
        // for the result of this one.
        OAuth2Token token(library_);
        EXPECT_FALSE(manager.GetOAuth2AccessToken(spec, token, callback, true));
        EXPECT_FALSE(token.IsValid());
        EXPECT_FALSE(token.GetToken().has_value());
    }
    EXPECT_EQ(ReadFile(LoginState()).find("Token>"), std::string::npos) << "no token was issued";
    OAuth2Token token(library_);
    // The same spec and manager with the proper callback succeed, which shows that the refusals
    // above came from the signature and from nothing else in the setup.
    EXPECT_TRUE(manager.GetOAuth2AccessToken(spec, token, &Quandrel::WebServices::SignDataCallback, true));
    EXPECT_TRUE(token.IsValid());
    ASSERT_TRUE(token.GetToken().has_value());
    EXPECT_TRUE(Utf16ToUtf8(*token.GetToken()) == StoredToken(LoginState()));

    // Only user access tokens with a scope are issued.
    const OAuth2TokenSpec otherKind(static_cast<OAuth2TokenType>(1), u"data:read", library_);
    const OAuth2TokenSpec noScope(OAuth2TokenType::UserAccess, u"", library_);
    // Each of the two differs from the accepted spec in one point, the kind of token or the empty
    // scope. The proper signing callback is passed, so the signature cannot be the reason for the
    // refusal, and the refresh must refuse them too.
    for (const OAuth2TokenSpec* refused : {&otherKind, &noScope}) {
        OAuth2Token none(library_);
        EXPECT_FALSE(manager.GetOAuth2AccessToken(*refused, none, &Quandrel::WebServices::SignDataCallback, true));
        EXPECT_FALSE(manager.RefreshOAuth2Token(*refused, true));
    }
    adapter_.ReleaseWebServicesUI();
}

TEST_F(SsoStandin, AConfigurationNeedsTheServersOwnCredentials) {
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    const tev::ConsumerCredentials production = tev::GetConsumerCredentials(Server::Production);
    const tev::ConsumerCredentials staging = tev::GetConsumerCredentials(Server::Staging);
    // Each row is one configuration and whether SetConfiguration should take it. The accepted rows
    // come first; most of the others spoil a single part of an accepted row. The row with the cut
    // credential keeps the first 171 characters, so it tests something only while the production
    // key is longer than that. Server value 2 lies beyond the two known ones, 0 for production and
    // 1 for staging.
    const struct {
        const char* label;
        std::optional<Server> server;
        std::u16string key, secret, oauth2Key, oauth2Secret;
        bool accepted;
    } cases[] = {
        {"production's own", Server::Production, production.consumerKey, production.consumerSecret, u"", u"", true},
        {"with OAuth2", Server::Production, production.consumerKey, production.consumerSecret,
         production.oauth2ConsumerKey, production.oauth2ConsumerSecret, true},
        {"staging's own", Server::Staging, staging.consumerKey, staging.consumerSecret, staging.oauth2ConsumerKey,
         staging.oauth2ConsumerSecret, true},
        {"staging's for production", Server::Production, staging.consumerKey, staging.consumerSecret, u"", u"", false},
        {"key and secret swapped", Server::Production, production.consumerSecret, production.consumerKey, u"", u"",
         false},
        {"no secret", Server::Production, production.consumerKey, u"", u"", u"", false},
        {"no key", Server::Production, u"", production.consumerSecret, u"", u"", false},
        {"no server", std::nullopt, production.consumerKey, production.consumerSecret, u"", u"", false},
        {"OAuth2 key alone", Server::Production, production.consumerKey, production.consumerSecret,
         production.oauth2ConsumerKey, u"", false},
        {"OAuth2 of the other server", Server::Production, production.consumerKey, production.consumerSecret,
         staging.oauth2ConsumerKey, staging.oauth2ConsumerSecret, false},
        {"a credential cut short", Server::Production, production.consumerKey.substr(0, 171), production.consumerSecret,
         u"", u"", false},
        {"unknown server", static_cast<Server>(2), production.consumerKey, production.consumerSecret, u"", u"", false},
    };
    for (const auto& c : cases) {
        WebServicesConfiguration configuration(library_);
        // Without a server in the row the setter is not called at all, which is how a
        // configuration with no server is made. The consumer key and secret are set even when
        // empty, while an empty OAuth2 part is left unset.
        if (c.server) configuration.SetServer(*c.server);
        configuration.SetConsumerKey(c.key);
        configuration.SetConsumerSecret(c.secret);
        if (!c.oauth2Key.empty()) configuration.SetOAuth2ConsumerKey(c.oauth2Key);
        if (!c.oauth2Secret.empty()) configuration.SetOAuth2ConsumerSecret(c.oauth2Secret);
        // A failure shows the label and the two booleans, so no credential reaches the test
        // output.
        EXPECT_EQ(manager.SetConfiguration(configuration), c.accepted) << c.label;
    }
}

TEST_F(SsoStandin, OfflineItRestoresTheSignInButIssuesNoToken) {
    Ask("{}", true);
    WriteSettings("true");
    JsonValue answer = Ask(R"({"access_token": true})", false);
    EXPECT_EQ(UserOf(answer), kUser);
    EXPECT_TRUE(answer.Get("user_info").Get("logged_in").AsBool());
    EXPECT_FALSE(answer.HasMember("access_token"));
    EXPECT_TRUE(logs_.Contains(kLogError, "Failed to WebServicesManager::GetOAuth2AccessToken"));

    // No refresh offline either, and no interactive sign-in.
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    const OAuth2TokenSpec spec(OAuth2TokenType::UserAccess, u"data:read", library_);
    EXPECT_FALSE(manager.RefreshOAuth2Token(spec, true));
    // The sign-out works offline as well and removes the stored sign-in. The login after it then
    // has nothing to restore and would need the interactive sign-in, so its answer is null.
    Ask(R"({"logged_in": false})", true);
    EXPECT_TRUE(Ask("{}", true).IsNull());
    EXPECT_FALSE(fs::exists(Cache("Production")));

    WriteSettings("false");
    EXPECT_EQ(UserOf(Ask("{}", true)), kUser) << "online again";
}

TEST_F(SsoStandin, TheSignInIsRestoredFromDiskAndBelongsToItsServer) {
    Ask("{}", true);
    // Another folder with a copy of the state is another client on the same machine.
    ScratchFolder other;
    // The whole state is copied, with the settings beside it, since the relative state folder is
    // looked up from the settings file. No token had been issued before the copy, so the one in
    // the answer was issued from the copied sign-in.
    fs::copy(State(), other.Path() / "state", fs::copy_options::recursive);
    fs::copy(folder_.Path() / "SSOClient.config", other.Path() / "SSOClient.config");
    SsoServicesAdapter elsewhere(library_, other.Path().u16string());
    JsonValue answer;
    // Ask is tied to the adapter of the fixture, so the request to the second adapter is written
    // out here, its release included.
    ASSERT_TRUE(answer.Parse(R"({"access_token": true})"));
    EXPECT_EQ(elsewhere.GetUserID(answer), 0);
    elsewhere.ReleaseWebServicesUI();
    EXPECT_EQ(UserOf(answer), kUser);
    EXPECT_TRUE(answer.HasMember("access_token"));

    // Staging has nobody signed in until the user signs in there; then production's goes.
    EXPECT_TRUE(Ask(R"({"helvix_env": "stg"})", false).IsNull());
    // The upper-case name must choose the same server as the lower-case one in the request before
    // it.
    EXPECT_EQ(UserOf(Ask(R"({"helvix_env": "STG"})", true)), kUser);
    EXPECT_EQ(Between(ReadFile(LoginState()), "Server=\"", "\""), "1");
    EXPECT_TRUE(fs::exists(Cache("Staging")));
    EXPECT_FALSE(fs::exists(Cache("Production")));
    EXPECT_TRUE(Ask(R"({"helvix_env": "prod"})", false).IsNull());
}

TEST_F(SsoStandin, BrokenStateAndSettingsAreRefusedCalmly) {
    Ask("{}", true);
    // Used in three ways: as a part of several broken texts, as the good document in front of the
    // large comment, and by itself as proof that the sound form is accepted.
    const std::string valid = "<LoginState><Login UserId=\"x@example.com\" Server=\"0\"/></LoginState>";
    // The forty elements are opened and closed in balance inside a valid login, so the depth alone
    // can be the reason to refuse the document.
    std::string deep = "<LoginState><Login UserId=\"x@example.com\" Server=\"0\">";
    for (int level = 0; level < 40; ++level) deep += "<a>";
    for (int level = 0; level < 40; ++level) deep += "</a>";
    deep += "</Login></LoginState>";
    // The document is well formed and names a user; the comment of 1048576 spaces behind it makes
    // it too large. It shows that the size is checked, not just the content.
    std::string large = valid + "<!--" + std::string(1024 * 1024, ' ') + "-->";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no XML", "not xml"},
        {"unbalanced", "<LoginState><Login UserId=\"x\" Server=\"0\"></LoginState>"},
        {"unknown server", "<LoginState><Login UserId=\"x\" Server=\"7\"/></LoginState>"},
        {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + valid},
        {"unknown entity", "<LoginState><Login UserId=\"&x;\" Server=\"0\"/></LoginState>"},
        {"two roots", valid + valid},
        {"nested too deep", deep},
        {"larger than a login state", large},
    };
    for (const auto& c : cases) {
        WriteFile(LoginState(), c.text);
        EXPECT_TRUE(Ask("{}", false).IsNull()) << c.label;
    }
    WriteFile(LoginState(), valid);
    EXPECT_EQ(UserOf(Ask("{}", false)), "x@example.com") << "the same file, well formed";
    // A token that does not decipher is dropped; the sign-in stays.
    WriteFile(LoginState(),
              "<LoginState><Login UserId=\"x@example.com\" Server=\"0\" OAuth2=\"true\">"
              "<OAuth2Token Type=\"2\" Scope=\"data:read\" ExpiryDate=\"2999-01-01T00:00:00Z\">"
              "<Token><![CDATA[bm90IGNpcGhlcg==]]></Token></OAuth2Token></Login></LoginState>");
    // The stored expiry lies far in the future, so the token is replaced because it cannot be
    // deciphered and not because it has run out.
    const JsonValue answer = Ask(R"({"access_token": true})", false);
    EXPECT_EQ(UserOf(answer), "x@example.com");
    EXPECT_TRUE(answer.HasMember("access_token")) << "a fresh token replaces it";

    // Starts at zero, the code for success, so that the 7 expected below must have been set by the
    // request.
    std::int32_t result = 0;
    WriteFile(folder_.Path() / "SSOClient.config", "<SSOClient><Offline>perhaps</Offline></SSOClient>");
    EXPECT_TRUE(Ask("{}", false, &result).IsNull());
    EXPECT_EQ(result, 7) << "no user interface without readable settings";
    EXPECT_TRUE(logs_.Contains(kLogError, "Failed to WebServicesUIManager::Initialize"));
}

TEST_F(SsoStandin, TheUserInterfaceInitialisesWithAndWithoutTokenSpec) {
    // No request has run in this test yet, so the search path for the support files is set by hand
    // before the user interface is used directly.
    adapter_.ConfigureSupportFiles();
    ASSERT_FALSE(WebServicesUIManager::IsInitialized(library_));
    EXPECT_FALSE(WebServicesUIManager::GetInstance(library_));
    {
        const OAuth2TokenSpec otherKind(static_cast<OAuth2TokenType>(1), u"data:read", library_);
        // A refused spec must leave the interface uninitialised; otherwise the plain Initialize
        // below would not start from a clean state.
        EXPECT_FALSE(WebServicesUIManager::Initialize(otherKind));
        EXPECT_FALSE(WebServicesUIManager::IsInitialized(library_));
    }
    EXPECT_TRUE(WebServicesUIManager::Initialize(library_));
    EXPECT_TRUE(WebServicesUIManager::IsInitialized(library_));
    EXPECT_TRUE(WebServicesUIManager::GetInstance(library_));
    EXPECT_TRUE(WebServicesUIManager::Uninitialize(library_));
    // The second call has nothing left to end and says so with false, so callers can tell whether
    // they were the ones who ended it.
    EXPECT_FALSE(WebServicesUIManager::Uninitialize(library_));
    {
        const OAuth2TokenSpec spec(OAuth2TokenType::UserAccess, u"data:read", library_);
        EXPECT_TRUE(WebServicesUIManager::Initialize(spec));
    }
    // The adapter can release an interface that it did not initialise itself, as the one above was
    // made directly through the manager.
    EXPECT_TRUE(adapter_.ReleaseWebServicesUI());
    EXPECT_FALSE(WebServicesUIManager::GetInstance(library_).Login()) << "no instance, no sign-in";

    // Signed in without OAuth2, the user gets no token until signing in with it.
    EXPECT_TRUE(WebServicesUIManager::Initialize(library_));
    EXPECT_EQ(adapter_.ApplyConfiguration(true, false), 0);
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    manager.SetServer(Server::Production);
    EXPECT_TRUE(WebServicesUIManager::GetInstance(library_).Login());
    EXPECT_TRUE(manager.IsLoggedIn());
    EXPECT_FALSE(manager.IsLoginExpired());
    const OAuth2TokenSpec spec(OAuth2TokenType::UserAccess, u"data:read", library_);
    OAuth2Token token(library_);
    // Spec and callback are the ones that get a token in the signature test, so the refusal comes
    // from the way this user signed in.
    EXPECT_FALSE(manager.GetOAuth2AccessToken(spec, token, &Quandrel::WebServices::SignDataCallback, true));
    WebServicesUIManager::Uninitialize(library_);
}

TEST_F(SsoStandin, ConcurrentRequestsSeeOneUserAndOneToken) {
    Ask("{}", true);
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes only to its own element and nothing is
    // moved meanwhile. That is why no lock is needed; the joins make the values visible to the
    // checks.
    std::vector<std::string> users(kThreads);
    std::vector<std::string> tokens(kThreads);
    // Holds the threads back until the last one has been created, so that their first requests
    // really overlap instead of running one after another.
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SsoServicesAdapter adapter(library_, folder_.Path().u16string());
            while (!start) std::this_thread::yield();
            // Only the answers of the last round are kept for the checks; the earlier rounds add
            // more overlapping calls.
            for (int round = 0; round < 3; ++round) {
                JsonValue answer;
                answer.Parse(R"({"access_token": true})");
                adapter.GetUserID(answer);
                users[t] = answer.Get("user_info").Get("user_id").GetString();
                tokens[t] = answer.Get("access_token").GetString();
            }
        });
    }
    start = true;
    for (std::thread& thread : threads) thread.join();
    // The threads do not release the interface themselves, since another thread may still be using
    // it. It is released once, when all have been joined.
    adapter_.ReleaseWebServicesUI();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(users[t], kUser) << t;
        // The check for an empty token matters: without it, eight threads that each got no token
        // would agree with one another and pass.
        EXPECT_TRUE(!tokens[t].empty() && tokens[t] == tokens[0]) << "thread " << t << " got another token";
    }
}

// A fault made over the state, undone when the holder goes.
using FaultHolder = std::shared_ptr<void>;
using MakeFault = std::function<FaultHolder(const fs::path& state, std::string& why)>;

// A null holder tells the tests that the fault could not be made, so even doing nothing has to
// return some object. The integer has no other use.
FaultHolder NoFault(const fs::path&, std::string&) { return std::make_shared<int>(0); }

// The mount is kept alive by the shared pointer and taken off when the last holder goes. If no
// mount can be made, the holder is null and why carries the reason.
FaultHolder ReadOnly(const fs::path& folder, std::string& why) {
    return std::shared_ptr<testing_support::ScopedMount>(testing_support::MountReadOnly(folder, why));
}

// Windows refuses to replace or move a file that a reader holds open without sharing its
// deletion; elsewhere an open file is no obstacle.
FaultHolder HeldOpen(const fs::path& file, std::string& why) {
    if (!testing_support::OnWindows()) {
        why = "off Windows a file held open does not stop its replacement";
        return nullptr;
    }
    auto reader = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*reader) why = "the file could not be opened";
    // The reader itself is the holder, so the file stays open for as long as the test keeps it. A
    // stream that failed to open is turned into null, which the tests take as a fault not tried.
    return *reader ? reader : nullptr;
}

// 262144 bytes: large enough for the sign-in that comes before the sign-out, and little to fill
// afterwards.
constexpr std::size_t kSmallDisk = 256 * 1024;

// Both functions return a holder that undoes their part when it goes, or null with the reason in
// why. The sign-out test signs in between prepare and apply; the sign-in test calls both before
// its sign-in, so an apply must not count on files that prepare has not made.
struct StateFault {
    const char* label;
    // Before the sign-in, and once signed in.
    MakeFault prepare, apply;
    // Whether the stand-in's log (in the state folder) can take a line meanwhile.
    bool logWritable;
};

// A small disk over the state folder before the sign-in, filled up once signed in.
StateFault FullStateFolder() {
    return {"a full state folder",
            [](const fs::path& state, std::string& why) {
                return FaultHolder(testing_support::MountSmallDisk(state, kSmallDisk, why));
            },
            [](const fs::path& state, std::string&) {
                // Nothing has to be undone for the filling, so the holder is a mere token of
                // success. The disk goes with its contents when the holder from prepare is
                // released.
                testing_support::FillDisk(state);
                return std::make_shared<int>(0);
            },
            false};
}

std::vector<StateFault> SignOutFaults() {
    // The log lies directly in the state folder. A fault over the whole folder therefore stops the
    // log as well, while one over Cache/Production or over a single open file leaves it writable.
    return {
        {"a read-only state folder", NoFault,
         [](const fs::path& state, std::string& why) { return ReadOnly(state, why); }, false},
        FullStateFolder(),
        {"a read-only Cache/Production", NoFault,
         [](const fs::path& state, std::string& why) { return ReadOnly(state / "Cache" / "Production", why); }, true},
        {"LoginState.xml held open", NoFault,
         [](const fs::path& state, std::string& why) { return HeldOpen(state / "LoginState.xml", why); }, true},
        {"WebServicesCache.xml held open", NoFault,
         [](const fs::path& state, std::string& why) {
             return HeldOpen(state / "Cache" / "Production" / "WebServicesCache.xml", why);
         },
         true},
    };
}

TEST_F(SsoStandin, ASignOutThatCannotBeSavedChangesNothingAndSaysWhy) {
    int tried = 0;
    for (const StateFault& fault : SignOutFaults()) {
        SCOPED_TRACE(fault.label);
        std::string why;
        {
            FaultHolder prepared = fault.prepare(State(), why);
            if (!prepared) {
                std::cout << "[ NOTE ] not tried with " << fault.label << ": " << why << "\n";
                continue;
            }
            ASSERT_EQ(UserOf(Ask("{}", true)), kUser);
            // Declared after prepared and so released before it. A fault laid over what prepare
            // made is gone before that is taken away, and both are gone at the end of the block,
            // where the sign-out is tried again.
            FaultHolder applied = fault.apply(State(), why);
            if (!applied) {
                std::cout << "[ NOTE ] not tried with " << fault.label << ": " << why << "\n";
                continue;
            }
            // Counted only once both parts of the fault are in place, so the test can report
            // itself as skipped where none of them can be made.
            ++tried;
            std::int32_t result = -1;
            JsonValue answer = Ask(R"({"logged_in": false})", true, &result);
            // The request itself counts as carried out although the sign-out was not saved. The
            // caller learns of the failure from the answer, which still names the user.
            EXPECT_EQ(result, 0);
            ASSERT_FALSE(answer.IsNull()) << "the answer shows the user still signed in";
            EXPECT_EQ(UserOf(answer), kUser);
            EXPECT_TRUE(answer.Get("user_info").Get("logged_in").AsBool());
            // A new request restores the sign-in from the files, so this shows that the stored
            // state is whole and not just that the last answer was right.
            EXPECT_EQ(UserOf(Ask("{}", false)), kUser);
            EXPECT_EQ(tev::GetCachedUserId(State().u16string()), kUser) << "every other process sees the user";
            EXPECT_TRUE(fs::exists(Cache("Production")));
            if (fault.logWritable) {
                EXPECT_NE(Log().find(" ERROR the sign-out of server 0 (Production) was not saved: "), std::string::npos)
                    << Log();
            }
        }
        // The fault gone, the sign-out is made.
        EXPECT_TRUE(Ask(R"({"logged_in": false})", true).IsNull());
        EXPECT_EQ(tev::GetCachedUserId(State().u16string()), "");
        EXPECT_TRUE(TemporaryFiles().empty());
        std::error_code ignored;
        // The next fault starts without a state folder. Errors are ignored because a folder that
        // is already gone is just as good.
        fs::remove_all(State(), ignored);
    }
    if (tried == 0) GTEST_SKIP() << "no such fault can be made here";
}

TEST_F(SsoStandin, ASignInThatCannotBeSavedLeavesNobodySignedInAndSaysWhy) {
    const std::vector<StateFault> faults = {
        {"a file named Cache in the state folder", NoFault,
         [](const fs::path& state, std::string&) {
             fs::create_directories(state);
             WriteFile(state / "Cache", "not a folder");
             return std::make_shared<int>(0);
         },
         true},
        FullStateFolder(),
        {"a read-only Cache/Production",
         [](const fs::path& state, std::string&) {
             // The folder has to exist before it can be mounted read-only, and no sign-in has
             // created it at this point.
             fs::create_directories(state / "Cache" / "Production");
             return std::make_shared<int>(0);
         },
         [](const fs::path& state, std::string& why) { return ReadOnly(state / "Cache" / "Production", why); }, true},
    };
    for (const StateFault& fault : faults) {
        SCOPED_TRACE(fault.label);
        std::string why;
        {
            FaultHolder prepared = fault.prepare(State(), why);
            // The second part is tried only if the first one worked. Both holders live until the
            // end of the block, so the sign-in and the checks on it run under the fault.
            FaultHolder applied = prepared ? fault.apply(State(), why) : nullptr;
            if (!applied) {
                std::cout << "[ NOTE ] not tried with " << fault.label << ": " << why << "\n";
                continue;
            }
            std::int32_t result = -1;
            EXPECT_TRUE(Ask("{}", true, &result).IsNull()) << "nobody signed in";
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(Ask("{}", false).IsNull());
            EXPECT_EQ(Between(ReadFile(LoginState()), "UserId=\"", "\""), "") << "LoginState.xml names nobody";
            EXPECT_EQ(tev::GetCachedUserId(State().u16string()), "");
            if (fault.logWritable) {
                EXPECT_NE(Log().find(" ERROR the sign-in on server 0 (Production) was not saved: "), std::string::npos)
                    << Log();
            }
        }
        EXPECT_TRUE(TemporaryFiles().empty());
        std::error_code ignored;
        // This also removes the file named Cache, which its holder does not undo.
        fs::remove_all(State(), ignored);
    }
}

TEST_F(SsoStandin, ASignInReplacesBothServersFilesOrNeither) {
    ASSERT_EQ(UserOf(Ask(R"({"helvix_env": "stg"})", true)), kUser);
    std::string why;
    {
        const FaultHolder readOnly = ReadOnly(State() / "Cache" / "Staging", why);
        if (!readOnly) GTEST_SKIP() << why;
        // The sign-out would have to remove the staging profile from the read-only folder, so it
        // cannot be saved. Its answer is not checked here; it leaves staging signed in for the
        // attempt on production.
        Ask(R"({"logged_in": false, "helvix_env": "stg"})", true);
        // Production's sign-in would remove staging's profile, which cannot go: it is not made.
        EXPECT_TRUE(Ask(R"({"helvix_env": "prod"})", true).IsNull());
        EXPECT_EQ(Between(ReadFile(LoginState()), "Server=\"", "\""), "1") << "staging's sign-in stays";
        EXPECT_FALSE(fs::exists(Cache("Production")));
        EXPECT_TRUE(fs::exists(Cache("Staging")));
    }
    // The stand-in keeps the server chosen for the whole process: production again for the rest.
    Ask(R"({"helvix_env": "prod"})", false);
}

TEST_F(SsoStandin, KillsWhileSigningInAndOutLeaveNoPileOfTemporaryFiles) {
    // The helper program is expected in the same folder as the test program.
    const fs::path probe = testing_support::TestProgramFolder() /
                           (std::string("sso-standin-probe") + (testing_support::OnWindows() ? ".exe" : ""));
    // The arguments are the folder with the settings, the number of rounds, and then pairs of
    // operation and request. Each round signs in and out again, and a thousand of them keep the
    // program busy while it waits to be killed.
    const std::vector<std::string> loop = {folder_.Path().string(),  "1000", "Login", "{}", "Login",
                                           R"({"logged_in": false})"};
    const int kills = testing_support::OnWindows() ? 15 : 60;
    // A fixed seed gives the same series of waits in each run, so a failure can be repeated more
    // easily than with random ones.
    std::uint32_t seed = 2024;
    for (int round = 0; round < kills; ++round) {
        const auto running = testing_support::StartProgram(probe, loop);
        ASSERT_TRUE(running);
        seed = seed * 1103515245 + 12345;
        // The remainder is taken before the addition, so the wait is between 20 and 79
        // milliseconds and the kills land at different points of the work. The multiplication
        // wraps at 32 bits, which is defined for unsigned numbers. From the seed 2024 the first
        // new value is 131874305, its upper half is 2012, the remainder by 60 is 32, and the wait
        // is 52 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (seed >> 16) % 60));
        running->Kill();
    }
    // A process that lives on writes the state and clears what the killed ones left.
    ASSERT_EQ(testing_support::RunProgram(
                  probe, {folder_.Path().string(), "1", "Login", R"({"logged_in": false})", "Login", "{}"}),
              0);
    // Compared with an empty list rather than tested for being empty, so that a failure prints the
    // names left behind.
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    // The last program run ends with a sign-in, so this process must find that user in the files
    // another process wrote.
    EXPECT_EQ(UserOf(Ask("{}", false)), kUser);
    EXPECT_EQ(tev::GetCachedUserId(State().u16string()), kUser);
}

TEST_F(SsoStandin, TheStateAndItsLogAreTheUsersAlone) {
    // The failed sign-in makes sure that the log exists and has a line before its access rights
    // are checked further down.
    WriteSettings("true");
    EXPECT_TRUE(Ask("{}", true).IsNull()) << "offline: a failure, and a line in the log";
    WriteSettings();
    EXPECT_EQ(UserOf(Ask("{}", true)), kUser);
    const std::string token = Ask(R"({"access_token": true})", false).Get("access_token").GetString();
    ASSERT_FALSE(token.empty());
    for (const fs::path& path : {State(), State() / "Cache", State() / "Cache" / "Production", LoginState(),
                                 Cache("Production"), State() / "QnSSOServices.log"})
        EXPECT_TRUE(testing_support::OnlyTheUserMayAccess(path)) << path.string();
    EXPECT_NE(Log().find(" ERROR the sign-in on server 0 (Production) failed: the stand-in is offline"),
              std::string::npos);
    EXPECT_EQ(Log().find(token), std::string::npos) << "no token in the log";

    std::string why;
    // The path is passed to the shell as $0, separate from the script, so spaces or quotes in it
    // need no escaping. A status of 0 would mean that cat could read the file; -1 means that the
    // command could not be run as another user.
    const int status =
        testing_support::RunAsAnotherUser({"/bin/sh", "-c", "cat \"$0\" >/dev/null 2>&1", LoginState().string()}, why);
    if (status != -1) {
        EXPECT_NE(status, 0) << "another user read LoginState.xml";
    } else {
        std::cout << "[ NOTE ] not tried as another user: " << why << "\n";
    }

    // A link planted for the log is not followed.
    const fs::path victim = folder_.Path() / "victim";
    // The real log has to go first, because a link cannot be made under a name that is taken. The
    // target does not exist, so it would appear only if something were written through the link.
    fs::remove(State() / "QnSSOServices.log");
    std::error_code linkError;
    fs::create_symlink(victim, State() / "QnSSOServices.log", linkError);
    if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
    WriteSettings("true");
    Ask(R"({"logged_in": false})", true);
    EXPECT_TRUE(Ask("{}", true).IsNull());
    EXPECT_FALSE(fs::exists(victim)) << "the log followed the link";
}

TEST_F(SsoStandin, WithoutSettingsTheDefaultProfileOfTheStateFolderSignsIn) {
    testing_support::LoginCacheFolder cache;
    // Without a folder that may be used for the default state there is nothing to test, so the
    // test is skipped with the reason.
    if (!cache.Usable()) GTEST_SKIP() << cache.Failure();
    ScratchFolder empty;
    // A process whose stand-in finds no settings file anywhere; this process's earlier tests
    // pointed it at theirs.
    WebServicesManager::SetSupportFileSearchPaths(empty.Path().u16string(), library_);
    // The adapter of the fixture points at a folder with settings, so this test uses one of its
    // own and writes out each request with its release.
    SsoServicesAdapter bare(library_, empty.Path().u16string());
    JsonValue answer;
    ASSERT_TRUE(answer.Parse("{}"));
    EXPECT_EQ(bare.Login(answer), 0);
    bare.ReleaseWebServicesUI();
    ASSERT_FALSE(answer.IsNull()) << ReadFile(cache.Path() / "QnSSOServices.log");
    EXPECT_EQ(UserOf(answer), kUser);
    // The sign-in has written the default profile to the state folder, where the next part of the
    // test exchanges it.
    EXPECT_NE(ReadFile(cache.Path() / "Profile.xml").find("UserId=\"dev.user@example.com\""), std::string::npos);
    EXPECT_EQ(tev::GetCachedUserId(cache.Path().u16string()), kUser);

    // The profile there is the one signed in from then on.
    answer = JsonValue();
    ASSERT_TRUE(answer.Parse(R"({"logged_in": false})"));
    bare.Login(answer);
    bare.ReleaseWebServicesUI();
    // Written only after the sign-out. With the earlier user still signed in, the next login could
    // restore that sign-in and the new profile would not show.
    cache.Write("Profile.xml", "<Profile UserId=\"zoe@example.com\" DisplayName=\"Zoe\"/>");
    answer = JsonValue();
    ASSERT_TRUE(answer.Parse("{}"));
    bare.Login(answer);
    bare.ReleaseWebServicesUI();
    EXPECT_EQ(UserOf(answer), "zoe@example.com");
    cache.Write("Profile.xml", "<Profile DisplayName=\"nobody\"/>");
    answer = JsonValue();
    ASSERT_TRUE(answer.Parse(R"({"logged_in": false})"));
    bare.Login(answer);
    bare.ReleaseWebServicesUI();
    answer = JsonValue();
    ASSERT_TRUE(answer.Parse("{}"));
    bare.Login(answer);
    bare.ReleaseWebServicesUI();
    EXPECT_TRUE(answer.IsNull());
    EXPECT_NE(ReadFile(cache.Path() / "QnSSOServices.log")
                  .find(" ERROR the sign-in on server 0 (Production) failed: the "
                        "default profile Profile.xml names no UserId"),
              std::string::npos);
}

TEST_F(SsoStandin, WithoutStateFolderTheStateGoesToLocalApplicationData) {
    if (testing_support::OnWindows()) GTEST_SKIP() << "Wine cannot redirect known folders per process";
    // Set before the first request, so that the state folder is looked up below the scratch
    // folder; the old value comes back when this object goes.
    const testing_support::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_.Path() / "data").string());
    // No StateFolder element, which is the case under test, and a token lifetime of 60 seconds in
    // place of the default hour.
    WriteFile(folder_.Path() / "SSOClient.config",
              "<SSOClient><Profile UserId=\"local@example.com\"/><TokenLifetime>60</TokenLifetime></SSOClient>");
    EXPECT_EQ(UserOf(Ask("{}", true)), "local@example.com");
    const fs::path state = folder_.Path() / "data" / "Quandrel" / "Web Services";
    EXPECT_TRUE(fs::exists(state / "LoginState.xml"));
    EXPECT_TRUE(fs::exists(state / "Cache" / "Production" / "WebServicesCache.xml"));
    Ask(R"({"access_token": true})", false);
    const std::string attributes = Between(ReadFile(state / "LoginState.xml"), "<OAuth2Token ", ">");
    const std::int64_t expiry = ParseUtcTimestamp(Between(attributes, "ExpiryDate=\"", "\""));
    EXPECT_LE(expiry, Now() + 60) << "the lifetime of the settings";
    // Together the two checks leave five seconds for the time between issuing and checking. A
    // token issued at second 1000 expires at 1060; checked at 1003, that lies between 1058 and
    // 1063.
    EXPECT_GE(expiry, Now() + 55);
}

}  // namespace

}  // namespace tev
