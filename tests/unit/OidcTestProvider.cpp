/*
 * Runs identity providers for the tests as node scripts, each in a scratch folder of its own. A
 * lease file in that folder keeps the script alive, and the script answers through provider.json,
 * from which the issuer and the client's data are read. Call Unavailable before making a provider;
 * a start that failed leaves the issuer empty. Stop takes the lease away and waits until the
 * address no longer answers, which the destructor does too.
 */
#include "unit/OidcTestProvider.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "HttpClient.h"
#include "Url.h"

namespace oidc_testing {

namespace {

using Clock = std::chrono::steady_clock;

// A Unix path on both targets: the scripts run on the Unix side.
const std::string kScripts = TEV_OIDC_TEST_DIR;

// A file that can't be opened reads as empty text, which the polling below relies on.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns every irregular case, even a document that is no object, into empty text, so a failed
// start needs no handling of its own in the constructors.
std::string Text(const rapidjson::Document& document, const char* name) {
    return document.IsObject() && document.HasMember(name) && document[name].IsString() ? document[name].GetString()
                                                                                        : "";
}

// Starts a script of tests/oidc that runs while the folder's lease exists, and reads the facts
// it writes to provider.json once it listens.
rapidjson::Document StartLeased(const testing_support::ScratchFolder& folder, const std::string& script,
                                std::vector<std::string> arguments,
                                std::unique_ptr<testing_support::StartedProgram>& program) {
    // Must exist before the script starts, as the script runs only while it does. The temporary
    // stream closes at the end of the statement, so the file is complete by then.
    std::ofstream(folder.Path() / "lease") << "running\n";
    // Goes in front because node takes its first argument as the script and passes on the rest.
    arguments.insert(arguments.begin(), {OidcScript(script), "--dir", testing_support::UnixSidePath(folder.Path())});
    rapidjson::Document facts;
    program = testing_support::StartUnixSideProgram(TEV_NODE_PROGRAM, arguments);
    if (!program) return facts;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        // The file may not exist yet or be half written; both give a parse error, and the loop
        // tries again until the deadline.
        facts.Parse(ReadAll(folder.Path() / "provider.json").c_str());
        if (!facts.HasParseError() && facts.IsObject()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return facts;
}

}  // namespace

std::string OidcScript(const std::string& name) { return kScripts + "/" + name; }

std::optional<std::string> OidcTestProvider::Unavailable() {
    if (auto reason = testing_support::UnixSideUnavailable()) return reason;
    if (std::string(TEV_NODE_PROGRAM).empty()) return "node was not found when the build was configured";
    // The node modules are installed by scripts/install-dependencies.sh (npm ci in tests/oidc).
    const std::string modules = kScripts + "/node_modules/oidc-provider/package.json";
    // The path is a Unix one, so on Windows it has to be translated before the file system can be
    // asked.
    if (!std::filesystem::exists(testing_support::OnWindows() ? testing_support::LocalPathOfUnixProgram(modules)
                                                              : modules))
        return "the test provider's node modules are missing: run scripts/install-dependencies.sh";
    return std::nullopt;
}

OidcTestProvider::OidcTestProvider(const ProviderOptions& options) {
    std::vector<std::string> arguments{"--access-token-ttl", std::to_string(options.accessTokenTtlSeconds),
                                       "--id-token-alg", options.idTokenAlgorithm};
    // Optional settings are passed only when set, which leaves the script's own defaults in force
    // otherwise.
    if (!options.tamper.empty()) arguments.insert(arguments.end(), {"--tamper", options.tamper});
    if (!options.advertisedAlgorithms.empty())
        arguments.insert(arguments.end(), {"--advertised-algs", options.advertisedAlgorithms});
    if (!options.deepJson.empty()) arguments.insert(arguments.end(), {"--deep-json", options.deepJson});
    if (options.omitExpiresIn) arguments.push_back("--omit-expires-in");
    if (options.jwtAccessTokens) arguments.push_back("--jwt-access-tokens");
    const rapidjson::Document facts = StartLeased(folder_, "provider.mjs", arguments, program_);
    clientId_ = Text(facts, "client_id");
    introspectionClientId_ = Text(facts, "introspection_client_id");
    introspectionSecret_ = Text(facts, "introspection_client_secret");
    issuer_ = Text(facts, "issuer");
}

OidcTestProvider::~OidcTestProvider() { Stop(); }

// May be called more than once: the first call clears the issuer, so a later one, such as the
// destructor's, returns without waiting.
void OidcTestProvider::Stop() {
    std::error_code ignored;
    std::filesystem::remove(folder_.Path() / "lease", ignored);
    if (issuer_.empty()) return;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Without the wait, a test that goes on at once could still reach the provider. Each probe is
    // limited to 500 ms, so the 5 seconds can be overrun only slightly.
    while (Clock::now() < deadline) {
        standin::HttpRequest probe;
        probe.url = issuer_ + "/.well-known/openid-configuration";
        probe.timeoutMs = 500;
        // Any other outcome, a timeout included, is taken to mean that the provider may still be
        // there.
        if (standin::SendHttpRequest(probe).outcome == standin::HttpOutcome::kUnreachable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    issuer_.clear();
}

// Asks with the credentials of the introspection client, not with those of the client that signs
// in.
rapidjson::Document OidcTestProvider::Introspect(const std::string& token) const {
    standin::HttpRequest request;
    request.url = issuer_ + "/token/introspection";
    request.formBody = standin::EncodeForm(
        {{"token", token}, {"client_id", introspectionClientId_}, {"client_secret", introspectionSecret_}});
    request.timeoutMs = 5000;
    const standin::HttpResponse response = standin::SendHttpRequest(request);
    rapidjson::Document answer;
    answer.Parse(response.body.c_str());
    // A failed request has no JSON to parse, so callers get an object without members.
    if (answer.HasParseError()) answer.SetObject();
    return answer;
}

std::vector<std::string> OidcTestProvider::UserAgent(const std::string& mode, const std::filesystem::path& report,
                                                     const std::string& login,
                                                     const std::vector<std::string>& options) const {
    // Node is started from this side and needs a local path, while the script and the report are
    // opened by node itself and keep Unix paths.
    std::vector<std::string> command{testing_support::LocalPathOfUnixProgram(TEV_NODE_PROGRAM),
                                     OidcScript("user-agent.mjs"),
                                     "--mode",
                                     mode,
                                     "--login",
                                     login,
                                     "--report",
                                     testing_support::UnixSidePath(report)};
    command.insert(command.end(), options.begin(), options.end());
    // Marks where the sign-in's address is put in when the command is run as a browser.
    command.push_back("{url}");
    return command;
}

// Only the issuer is read, and it stays empty if the script did not start in time.
MisbehavingProvider::MisbehavingProvider(const std::string& mode) {
    issuer_ = Text(StartLeased(folder_, "misbehaving-provider.mjs", {"--mode", mode}, program_), "issuer");
}

// Gives up the lease without waiting, so the script may outlive this object for a moment.
MisbehavingProvider::~MisbehavingProvider() {
    std::error_code ignored;
    std::filesystem::remove(folder_.Path() / "lease", ignored);
}

}  // namespace oidc_testing
