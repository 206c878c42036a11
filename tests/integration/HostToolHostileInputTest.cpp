// Hostile input through tevsdk-host, run as its own process from a folder that holds it, the
// library and the scriptable doubles of both back ends: each input gives the answer
// docs/messages.md documents ("What the library makes of odd input"), and the host lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DirectoryLink.h"
#include "support/LoginCacheFolder.h"
#include "support/NamedPipe.h"
#include "support/SdkDoubles.h"
#include "support/SparseFile.h"
#include "support/TestEnvironment.h"
#include "util/KnownFolders.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::SharedLibraryFileName;
using testing_support::TestProgramFolder;

// Kept as paths because they are joined both to the build folder they are copied from and to the
// folder the host runs from. The file name is the same in both places.
const fs::path kIdentitySdk = SharedLibraryFileName("QndlIdentitySDK");
const fs::path kSsoServices = SharedLibraryFileName("QnSSOServices");
const fs::path kHost = testing_support::OnWindows() ? "tevsdk-host.exe" : "tevsdk-host";

// The expected answers are compared with the host's whole output, so indentation, member order and
// the final line feed all count.
const std::string kNobody = "{\n    \"_returnCode\": 0\n}\n";
const std::string kNoSuchMessage = "{\n    \"_returnCode\": 2\n}\n";
const std::string kNoIdentitySdk = "{\n    \"_returnCode\": 2000\n}\n";
// The user id must match the address in kWebServicesCache below. The cases that expect this answer
// put no identity anywhere else.
const std::string kCachedUser =
    "{\n    \"_returnCode\": 0,\n    \"user_info\": {\n        \"logged_in\": true,\n"
    "        \"provider_name\": \"Hx\",\n        \"user_id\": \"cached@example.com\"\n    }\n}\n";
// What the cache reader takes when LoginState.xml gives no user: a copy above 128 bytes.
const std::string kWebServicesCache =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<WebServicesCache>\n"
    "  <Id>cached@example.com</Id>\n  <DisplayName>Cached User</DisplayName>\n"
    "  <Email>cached@example.com</Email>\n</WebServicesCache>\n";

// Binary mode keeps line feeds, zero bytes and ill-formed bytes as given. The temporary stream
// closes at the end of the statement, so the content is flushed before a host is started.
// Truncation matters where Install() has already put a file of that name.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Lets one expected text serve for a host that ends its lines with a carriage return and a line
// feed as well as for one that writes a line feed alone.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The cases below prepare their input through it, hence public.
class HostToolHostileInput : public testing::Test {
public:
    // A skip returns from here and the test body does not run, so nothing is written to or cleared
    // from a cache folder the tests may not use. The marker is in place before the temporary
    // folder is redirected to it, and both are set before the first host starts.
    void SetUp() override {
        if (!cache_.Usable()) GTEST_SKIP() << cache_.Failure();
        markers_.Touch("tevdebug");
        temp_.emplace(markers_.Path());
    }

    // A fresh folder with the host, the library and both doubles, as a host installs them.
    void Install() {
        // Replaces the folder of the case before, and with it any library that case removed,
        // emptied or turned into a pipe. copy_file without options throws when the target exists,
        // so the copies below need this fresh folder.
        app_.emplace();
        const fs::path bin = TestProgramFolder();
        for (const fs::path& file : {kHost, fs::path(TEV_WRAPPER_FILE_NAME)})
            fs::copy_file(bin / file, app_->Path() / file);
        fs::copy_file(bin / "doubles" / "identity-sdk" / kIdentitySdk, App() / kIdentitySdk);
        fs::copy_file(bin / "doubles" / "sso-services" / kSsoServices, App() / kSsoServices);
    }

    // Valid only after Install(), as Work() is only after work_ is filled. The test loop does both
    // before it calls a case's prepare.
    const fs::path& App() const { return app_->Path(); }
    const fs::path& Work() const { return work_->Path(); }

    // Empty again, but for the mark that says the tests made it.
    void ClearCache() {
        // remove_all deletes a symbolic link itself and does not follow it. The cases that link to
        // the cache folder and to the volume's root depend on that when their leftovers are
        // cleared.
        for (const auto& entry : fs::directory_iterator(cache_.Path())) {
            if (entry.path().filename() != "made-by-tevsdk-tests") fs::remove_all(entry.path());
        }
    }

    testing_support::ProgramRun RunHost(const std::vector<std::string>& arguments) {
        return testing_support::RunProgramCapturingOutput(App() / kHost, arguments, Work());
    }

    // Named pipes a case made, each to be opened by nothing that waits for a writer.
    std::string MakePipe(const fs::path& path) {
        // An empty string means the pipe was made. Only then is it recorded, and a non-empty
        // pipes_ is what makes the test loop set up a watch.
        const std::string failure = testing_support::MakeNamedPipe(path);
        if (failure.empty()) pipes_.push_back(path);
        return failure;
    }

    testing_support::LoginCacheFolder cache_;
    std::vector<fs::path> pipes_;
    ScratchFolder markers_;
    // Declared after markers_, so it is destroyed first: the override ends before the folder it
    // points to is removed.
    std::optional<testing_support::TemporaryFolderOverride> temp_;
    // Optional, so that each case can replace the folder by emplace while the fixture itself lives
    // through the whole table.
    std::optional<ScratchFolder> app_;
    std::optional<ScratchFolder> work_;
};

struct Case {
    const char* label;
    // Prepares the input and gives the host's arguments, or none with the reason in skip.
    std::function<std::optional<std::vector<std::string>>(HostToolHostileInput&, std::string& skip)> prepare;
    // The host's exit status: 0 in the cases whose answers carry a _returnCode of 0, and 1 where
    // an answer carries another code such as 2, 7 or 2000.
    int status;
    std::string answer;
    const char* logged;     // a line the host's standard error shows, or null
    const char* notLogged;  // a text it must not show, or null
};

// A case's preparation: a named pipe in place of the library beside the host.
decltype(Case::prepare) PipeInPlaceOf(const fs::path& library, std::vector<std::string> arguments) {
    // Captures copies, since the lambda runs from the loop long after the parameters are gone.
    return [library, arguments](HostToolHostileInput& t, std::string& skip) -> std::optional<std::vector<std::string>> {
        // Install() has put a regular file under this name, which must go before a pipe can be
        // made there.
        fs::remove(t.App() / library);
        skip = t.MakePipe(t.App() / library);
        if (!skip.empty()) return std::nullopt;
        return arguments;
    };
}

TEST_F(HostToolHostileInput, EachInputGivesItsDocumentedAnswerAndTheHostLives) {
    // The SDK's shared bin folder, made empty for the run where the platform lets a test own it.
    ScratchFolder shared;
    // Set before GetSdkBinPath() is asked, and kept until the test returns, so that the path
    // worked out here and the one the host works out rest on the same data folder.
    std::optional<testing_support::ScopedEnvironment> dataDirs;
    if (!testing_support::OnWindows()) dataDirs.emplace("XDG_DATA_DIRS", shared.Path().string());
    const fs::path sharedBin = fs::path(tev::GetSdkBinPath());
    const fs::path sharedCopy = sharedBin / kIdentitySdk;

    const Case cases[] = {
        {"a 100 MB message",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // 100u << 20 is 104,857,600 characters of padding, far more than a command line
             // takes, hence the data file.
             WriteFile(data, "{\"idsdk\": true, \"pad\": \"" + std::string(100u << 20, 'a') + "\"}");
             return std::vector<std::string>{"GetUserID", "--data-file", data.string()};
         },
         0, kNobody, "ERROR IDSDKWrapper::GetUserID user is not logged in yet", nullptr},
        {"a million levels of nesting: not JSON, so an empty request, which the SSO services serve",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // The brackets balance, so the depth alone is what gets the text refused. With the
             // request taken as empty, its idsdk member is lost too, and so no IDSDKWrapper line
             // may appear.
             WriteFile(data,
                       "{\"idsdk\": true, \"deep\": " + std::string(1000000, '[') + std::string(1000000, ']') + "}");
             return std::vector<std::string>{"Login", "--data-file", data.string()};
         },
         0, kNobody, nullptr, "IDSDKWrapper"},
        {"a name that is not UTF-8",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path name = t.Work() / "name";
             // The hex escape ends before the U, which is no hex digit, so this is the single byte
             // C0, a byte that never occurs in UTF-8. The log line is expected to carry it
             // unchanged.
             WriteFile(name, "Get\xC0UserID");
             return std::vector<std::string>{"--message-file", name.string()};
         },
         1, kNoSuchMessage, "WARN No message handler for Get\xC0UserID", nullptr},
        {"data that is not UTF-8: each ill-formed piece comes back as U+FFFD",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // The literal is split after FF because the b that follows would be read as a further
             // hex digit. C3 opens a two-byte sequence that the parenthesis cannot complete, so
             // only C3 is replaced and the parenthesis stays in the member's name.
             WriteFile(data,
                       "{\"idsdk\": true, \"_cancel\": true, \"text\": \"a\xFF"
                       "b\", \"\xC3(\": 1}");
             return std::vector<std::string>{"Login", "--data-file", data.string()};
         },
         0,
         "{\n    \"_cancel\": true,\n    \"_returnCode\": 0,\n    \"idsdk\": true,\n    \"text\": \"a\\uFFFDb\",\n"
         "    \"\\uFFFD(\": 1\n}\n",
         nullptr, nullptr},
        {"embedded zero bytes: a name and data end at their first",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path name = t.Work() / "name";
             const fs::path data = t.Work() / "data.json";
             // The length is given because a string built from the bare literal would stop at the
             // zero byte: 5 + 1 + 9 = 15 bytes, of which the host should use "Login".
             WriteFile(name, std::string("Login\0GetUserID", 15));
             // The first 32 bytes are a complete object, then come the zero byte and 12 more. The
             // expected answer has no "more" member, which shows that the tail was dropped.
             WriteFile(data, std::string("{\"idsdk\": true, \"_cancel\": true}\0, \"more\": 1}", 45));
             return std::vector<std::string>{"--message-file", name.string(), "--data-file", data.string()};
         },
         0, "{\n    \"_cancel\": true,\n    \"_returnCode\": 0,\n    \"idsdk\": true\n}\n", nullptr, nullptr},
        {"numbers beyond the range of a double: infinity is written as null, too small as 0",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // The largest double is about 1.8e308, so 2e308 overflows. 1e-400 lies below the
             // smallest one and becomes 0. 9223372036854775808 is 2^63, one more than a signed
             // 64-bit integer holds, so it comes back as a rounded double, as does the 30-digit
             // number.
             WriteFile(data,
                       "{\"idsdk\": true, \"_cancel\": true, \"big\": 2e308, \"negative\": -2e308, \"tiny\": "
                       "1e-400, \"long\": 123456789012345678901234567890, \"past_int64\": 9223372036854775808}");
             return std::vector<std::string>{"Login", "--data-file", data.string()};
         },
         0,
         "{\n    \"_cancel\": true,\n    \"_returnCode\": 0,\n    \"big\": null,\n    \"idsdk\": true,\n"
         "    \"long\": 1.2345678901234568e29,\n    \"negative\": null,\n    \"past_int64\": 9223372036854776000.0,\n"
         "    \"tiny\": 0\n}\n",
         nullptr, nullptr},
        {"an exponent beyond 308: not JSON, so an empty request (the host sends it only when told to)",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // Unlike 2e308 above, which is accepted and becomes infinity, an exponent of 400
             // makes the whole text count as not JSON. The _cancel member is therefore lost as
             // well and is missing from the answer.
             WriteFile(data, "{\"idsdk\": true, \"_cancel\": true, \"_timeout\": 1e400}");
             return std::vector<std::string>{"--raw", "Login", "--data-file", data.string()};
         },
         0, kNobody, nullptr, "IDSDKWrapper"},
        {"a LoginState.xml of 1 GB is not read: the user comes from WebServicesCache.xml",
         [](HostToolHostileInput& t, std::string& skip) -> std::optional<std::vector<std::string>> {
             // 1 << 30 bytes is 1 GB in length, but a sparse file takes up hardly any disk space.
             // Where it cannot be made, the reason ends up in skip.
             skip = testing_support::MakeSparseFile(t.cache_.Path() / "LoginState.xml", 1ull << 30);
             if (!skip.empty()) return std::nullopt;
             t.cache_.Write("Cache/Production/WebServicesCache.xml", kWebServicesCache);
             return std::vector<std::string>{"GetUserID", "{}"};
         },
         0, kCachedUser, "DEBUG Reading user info from cache", nullptr},
        {"a LoginState.xml that is a folder",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             fs::create_directory(t.cache_.Path() / "LoginState.xml");
             t.cache_.Write("Cache/Production/WebServicesCache.xml", kWebServicesCache);
             return std::vector<std::string>{"GetUserID", "{}"};
         },
         0, kCachedUser, "DEBUG Reading user info from cache", nullptr},
        {"a link cycle under the cache folder: walked once",
         [](HostToolHostileInput& t, std::string& skip) -> std::optional<std::vector<std::string>> {
             const fs::path folder = t.cache_.Path() / "Cache" / "Production";
             t.cache_.Write("Cache/Production/WebServicesCache.xml", kWebServicesCache);
             // The first link leads two levels up, so a walk that followed it would come back
             // through Cache/Production without end. The second leads straight back to its own
             // folder.
             skip = testing_support::MakeDirectoryLink(folder / "loop", t.cache_.Path());
             // Tried only after the first link succeeded, so that skip keeps the first reason.
             if (skip.empty()) skip = testing_support::MakeDirectoryLink(folder / "self", folder);
             if (!skip.empty()) return std::nullopt;
             return std::vector<std::string>{"GetUserID", "{}"};
         },
         0, kCachedUser, "DEBUG Reading user info from cache", nullptr},
        {"a LoginState.xml that is a link to the volume's root, and a chain of 21 folders each with two links to "
         "the next: neither is followed",
         [](HostToolHostileInput& t, std::string& skip) -> std::optional<std::vector<std::string>> {
             t.cache_.Write("Cache/Production/WebServicesCache.xml", kWebServicesCache);
             // A walk that followed this link would go through the whole volume.
             skip = testing_support::MakeDirectoryLink(t.cache_.Path() / "LoginState.xml", t.cache_.Path().root_path());
             const fs::path chain = t.cache_.Path() / "Cache" / "Chain";
             fs::create_directories(chain / "f0");
             // Makes f1 to f21, with links "one" and "two" in each of f0 to f20 leading to the
             // next folder. The number of ways down doubles at each step, so following the links
             // would reach f21 by 2^21, or 2,097,152, paths.
             for (int n = 0; n < 21 && skip.empty(); ++n) {
                 const fs::path next = chain / ("f" + std::to_string(n + 1));
                 fs::create_directories(next);
                 for (const char* link : {"one", "two"})
                     if (skip.empty())
                         skip = testing_support::MakeDirectoryLink(chain / ("f" + std::to_string(n)) / link, next);
             }
             if (!skip.empty()) return std::nullopt;
             return std::vector<std::string>{"GetUserID", "{}"};
         },
         0, kCachedUser, "DEBUG Reading user info from cache", nullptr},
        {"no identity SDK library at all",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             // The one run sends two messages, so the output holds two answers one after the
             // other, and the second is still given after the first has failed.
             fs::remove(t.App() / kIdentitySdk);
             return std::vector<std::string>{"GetUserID", "{\"idsdk\": true}", "Login", "{\"idsdk\": true}"};
         },
         // A "Login" that ends before it began keeps its copy of the request.
         1, kNoIdentitySdk + "{\n    \"_returnCode\": 2000,\n    \"idsdk\": true\n}\n",
         "ERROR IDSDKWrapper: idsdk_init failed with 2000", nullptr},
        {"an identity SDK library that is a folder",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             fs::remove(t.App() / kIdentitySdk);
             fs::create_directory(t.App() / kIdentitySdk);
             return std::vector<std::string>{"GetUserID", "{\"idsdk\": true}"};
         },
         1, kNoIdentitySdk, "ERROR LibraryCFunctionCaller: Failed to load TEV SDK library from ", nullptr},
        {"an identity SDK library that is an empty file",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             // Overwrites the double that Install() copied, leaving a file of the right name with
             // no bytes in it.
             WriteFile(t.App() / kIdentitySdk, "");
             return std::vector<std::string>{"GetUserID", "{\"idsdk\": true}"};
         },
         1, kNoIdentitySdk, "ERROR LibraryCFunctionCaller: Failed to load TEV SDK library from ", nullptr},
        {"an identity SDK library that is a named pipe: not waited for",
         PipeInPlaceOf(kIdentitySdk, {"GetUserID", "{\"idsdk\": true}"}), 1, kNoIdentitySdk,
         "libQndlIdentitySDK.so: not a regular file", nullptr},
        {"an SSO services library that is a named pipe: not waited for",
         PipeInPlaceOf(kSsoServices, {"GetUserID", "{}"}), 1, "{\n    \"_returnCode\": 7\n}\n",
         "libQnSSOServices.so: not a regular file", nullptr},
        {"a part of a byte order mark before the data: not JSON, so an empty request (sent when told to)",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             // BF is the last of the three bytes EF BB BF that make up the mark. Alone it is not
             // passed over, whereas the case below, with all three, has its request read.
             WriteFile(data, "\xBF{\"idsdk\": true, \"_cancel\": true}");
             return std::vector<std::string>{"--raw", "Login", "--data-file", data.string()};
         },
         0, kNobody, nullptr, "IDSDKWrapper"},
        {"a whole byte order mark before the data is passed over",
         [](HostToolHostileInput& t, std::string&) -> std::optional<std::vector<std::string>> {
             const fs::path data = t.Work() / "data.json";
             WriteFile(data, "\xEF\xBB\xBF{\"idsdk\": true, \"_cancel\": true}");
             return std::vector<std::string>{"Login", "--data-file", data.string()};
         },
         0, "{\n    \"_cancel\": true,\n    \"_returnCode\": 0,\n    \"idsdk\": true\n}\n", nullptr, nullptr},
        {"a copy in the SDK's shared bin folder with a signature that is garbage is never loaded",
         [&sharedBin, &sharedCopy](HostToolHostileInput&, std::string&) -> std::optional<std::vector<std::string>> {
             fs::create_directories(sharedBin);
             const std::string garbage(4096, '\x5A');
             // "MZ" is how a Windows executable file begins, so the file looks like a library at
             // first sight.
             WriteFile(sharedCopy, "MZ" + garbage);
             // Where the signature of a library lies off Windows; Windows keeps it inside.
             WriteFile(sharedCopy.string() + ".p7s", garbage);
             // The good copy beside the host is still there and gives the answer. That "Failed to
             // load" is absent shows the shared copy was not even tried.
             return std::vector<std::string>{"GetUserID", "{\"idsdk\": true}"};
         },
         0, kNobody, "ERROR IDSDKWrapper::GetUserID user is not logged in yet", "Failed to load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The application folder, the work folder and the empty cache must all be ready before
        // prepare runs, since the cases write into each of them.
        Install();
        work_.emplace();
        ClearCache();
        std::string skip;
        const std::optional<std::vector<std::string>> arguments = c.prepare(*this, skip);
        if (!arguments) {
            // Printed rather than passed to GTEST_SKIP, which would end the test and leave out the
            // cases still to come.
            std::cout << "[   SKIP   ] " << c.label << ": " << skip << "\n";
            continue;
        }
        std::optional<testing_support::NamedPipeWatch> watch;
        // Set up before the host starts, so that an open during the host's first steps is seen
        // too.
        if (!pipes_.empty()) watch.emplace(pipes_);
        const testing_support::ProgramRun run = RunHost(*arguments);
        if (watch) {
            EXPECT_FALSE(watch->SawAReaderWait()) << "a named pipe was opened for reading and waited for a writer";
            watch.reset();
            // The next case gets a new application folder, so these paths must not be watched
            // again.
            pipes_.clear();
        }
        EXPECT_EQ(run.status, c.status) << "the host did not end as it should: " << run.errors;
        // EXPECT rather than ASSERT here and around it, so that a failing case does not keep the
        // later ones from running.
        EXPECT_EQ(WithoutCarriageReturns(run.output), c.answer);
        const std::string errors = WithoutCarriageReturns(run.errors);
        if (c.logged) {
            EXPECT_NE(errors.find(std::string(c.logged)), std::string::npos) << errors;
        }
        if (c.notLogged) {
            EXPECT_EQ(errors.find(c.notLogged), std::string::npos) << errors;
        }
        work_.reset();
    }
    // On Windows the shared folder is the real one and not a scratch folder, so the two files are
    // removed by hand. The error_code overloads keep a failed removal from throwing.
    std::error_code ignored;
    fs::remove(sharedCopy, ignored);
    fs::remove(sharedCopy.string() + ".p7s", ignored);
}

}  // namespace
