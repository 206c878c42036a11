/*
 * Drives a scriptable SSO services library through the control functions it exports. The
 * constructor loads the library, looks up the controls by name and resets it. The setters then
 * pass their arguments on through those pointers, and Calls() reads the recorded calls back with
 * credentials masked. A failed load or lookup leaves its reason in failure_ and a null pointer
 * behind, so Loaded() must be checked before a control is used.
 */
#include "support/SsoServicesDouble.h"

#include <sstream>

#include "core/DeploymentSettings.h"
#include "sso/ConsumerCredentials.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"

namespace testing_support {

using tev::GetDeploymentSetting;

namespace {

template <typename Function>
Function Find(platform::ModuleHandle module, const char* name, std::string& failure) {
    auto* function = reinterpret_cast<Function>(platform::FindModuleSymbol(module, name));
    // Only the first missing name is kept; later lookups still run but leave that reason in place.
    if (!function && failure.empty()) failure = std::string("the SSO services double has no ") + name;
    return function;
}

// Credential settings by value, for masking.
std::vector<std::pair<std::string, std::string>> CredentialSettings() {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const tev::ConsumerCredentialSettings& server : tev::kConsumerCredentialSettings) {
        for (const char* name :
             {server.consumerKey, server.consumerSecret, server.oauth2ConsumerKey, server.oauth2ConsumerSecret}) {
            settings.emplace_back(GetDeploymentSetting(name), name);
        }
    }
    return settings;
}

// Rewrites the arguments between the first parenthesis and the closing one; text of any other
// shape comes back unchanged. If abc is the value of a setting, the call Login(abc, 5) keeps its
// name and the 5, while abc gives way to the setting's name in angle brackets.
std::string MaskCredentials(const std::string& call) {
    // Built once, on the first call, and reused for the rest of the process.
    static const std::vector<std::pair<std::string, std::string>> settings = CredentialSettings();
    const std::size_t open = call.find('(');
    if (open == std::string::npos || call.empty() || call.back() != ')') return call;
    std::string masked = call.substr(0, open + 1);
    std::string arguments = call.substr(open + 1, call.size() - open - 2);
    std::size_t start = 0;
    bool first = true;
    // The comparison includes equality so that a trailing empty argument is kept and Name() still
    // makes one pass. For "abc, 5", of size 6, start goes 0, 5, 8 and the loop ends.
    while (start <= arguments.size()) {
        std::size_t end = arguments.find(", ", start);
        if (end == std::string::npos) end = arguments.size();
        std::string argument = arguments.substr(start, end - start);
        for (const auto& [value, name] : settings) {
            // An empty setting value is skipped, as it would match every empty argument. The whole
            // argument must equal the value; a part of it does not count.
            if (!value.empty() && argument == value) argument = "<" + name + ">";
        }
        // Comes after the search by value, so a known setting shows its name as long as the
        // bracketed text stays under 100 characters.
        if (argument.size() >= 100) argument = "<credential>";
        masked += (first ? "" : ", ") + argument;
        first = false;
        start = end + 2;
    }
    return masked + ")";
}

}  // namespace

std::filesystem::path SsoServicesStandinPath() { return TestProgramFolder() / SharedLibraryFileName("QnSSOServices"); }

std::filesystem::path SsoServicesDoublePath() {
    return TestProgramFolder() / "doubles" / "sso-services" / SharedLibraryFileName("QnSSOServices");
}

SsoServicesDouble::SsoServicesDouble() : SsoServicesDouble(SsoServicesDoublePath()) {}

SsoServicesDouble::SsoServicesDouble(const std::filesystem::path& library) {
    std::string reason;
    module_ = platform::LoadModule(library.u16string(), &reason);
    if (!module_) {
        failure_ = "the SSO services double did not load: " + reason;
        return;
    }
    reset_ = Find<TestSsoServicesResetFunction>(module_, kTestSsoServicesReset, failure_);
    setAnswers_ = Find<TestSsoServicesSetAnswersFunction>(module_, kTestSsoServicesSetAnswers, failure_);
    setUserId_ = Find<TestSsoServicesSetUserIdFunction>(module_, kTestSsoServicesSetUserId, failure_);
    setToken_ = Find<TestSsoServicesSetTokenFunction>(module_, kTestSsoServicesSetToken, failure_);
    setFault_ = Find<TestSsoServicesSetFaultFunction>(module_, kTestSsoServicesSetFault, failure_);
    setThrow_ = Find<TestSsoServicesSetThrowFunction>(module_, kTestSsoServicesSetThrow, failure_);
    removeMember_ = Find<TestSsoServicesRemoveMemberFunction>(module_, kTestSsoServicesRemoveMember, failure_);
    setInterfaceSize_ =
        Find<TestSsoServicesSetInterfaceSizeFunction>(module_, kTestSsoServicesSetInterfaceSize, failure_);
    setInstances_ = Find<TestSsoServicesSetInstancesFunction>(module_, kTestSsoServicesSetInstances, failure_);
    calls_ = Find<TestSsoServicesCallsFunction>(module_, kTestSsoServicesCalls, failure_);
    // Reset() calls through reset_, so it has to wait until every lookup has succeeded.
    if (Loaded()) Reset();
}

// The control pointers lead into this module and must not be used once it is unloaded.
SsoServicesDouble::~SsoServicesDouble() { platform::UnloadModule(module_); }

void SsoServicesDouble::Reset() { reset_(); }

void SsoServicesDouble::SetAnswers(const std::string& member, std::initializer_list<std::int32_t> answers) {
    const std::vector<std::int32_t> values(answers);
    setAnswers_(member.c_str(), values.data(), static_cast<std::int32_t>(values.size()));
}

void SsoServicesDouble::SetUserId(const std::optional<std::u16string>& userId) {
    // No value goes over as null, which keeps it distinct from an empty string.
    setUserId_(userId ? userId->c_str() : nullptr);
}

void SsoServicesDouble::SetToken(const std::optional<std::u16string>& token) {
    setToken_(token ? token->c_str() : nullptr);
}

void SsoServicesDouble::SetFault(const std::string& member) { setFault_(member.c_str()); }

void SsoServicesDouble::SetThrow(const std::string& member) { setThrow_(member.c_str()); }

void SsoServicesDouble::RemoveMember(const std::string& member) { removeMember_(member.c_str()); }

void SsoServicesDouble::SetInterfaceSize(std::uint32_t size) { setInterfaceSize_(size); }

void SsoServicesDouble::SetInstances(bool manager, bool userInterface) { setInstances_(manager, userInterface); }

std::vector<std::string> SsoServicesDouble::Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(calls_());
    // The double hands over one text with a call on each line; an empty text gives an empty list.
    for (std::string line; std::getline(lines, line);) calls.push_back(MaskCredentials(line));
    return calls;
}

std::vector<std::string> SsoServicesDouble::CallsOf(const std::string& member) const {
    std::vector<std::string> calls;
    for (const std::string& call : Calls()) {
        // The parenthesis is part of the comparison, so asking for Login does not also return
        // calls of LoginEx.
        if (call.compare(0, member.size() + 1, member + "(") == 0) calls.push_back(call);
    }
    return calls;
}

}  // namespace testing_support
