#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/sso-services/ScriptableSsoServices.h"
#include "platform/Module.h"

namespace testing_support {

// The built stand-in SSO services library beside the test programs, and the scriptable double
// of tests/doubles/sso-services.
std::filesystem::path SsoServicesStandinPath();
std::filesystem::path SsoServicesDoublePath();

// The scriptable double's controls, loaded from its file; the double is reset on construction.
class SsoServicesDouble {
public:
    SsoServicesDouble();
    // The double at that path: a copy that a library under test loads from a folder of its own.
    explicit SsoServicesDouble(const std::filesystem::path& library);
    ~SsoServicesDouble();
    SsoServicesDouble(const SsoServicesDouble&) = delete;
    SsoServicesDouble& operator=(const SsoServicesDouble&) = delete;

    // False, with the reason in Failure(), when the double or one of its controls is missing.
    bool Loaded() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    void Reset();
    void SetAnswers(const std::string& member, std::initializer_list<std::int32_t> answers);
    void SetUserId(const std::optional<std::u16string>& userId);
    void SetToken(const std::optional<std::u16string>& token);
    void SetFault(const std::string& member);
    void SetThrow(const std::string& member);
    void RemoveMember(const std::string& member);
    void SetInterfaceSize(std::uint32_t size);
    void SetInstances(bool manager, bool userInterface);

    // The calls since the last reset. Arguments that are credential settings of the build read
    // "<setting name>", and any other text of a credential's length "<credential>", so that no
    // credential reaches a test's output.
    std::vector<std::string> Calls() const;
    // The calls of the member, in the same form.
    std::vector<std::string> CallsOf(const std::string& member) const;

private:
    platform::ModuleHandle module_ = nullptr;
    std::string failure_;
    TestSsoServicesResetFunction reset_ = nullptr;
    TestSsoServicesSetAnswersFunction setAnswers_ = nullptr;
    TestSsoServicesSetUserIdFunction setUserId_ = nullptr;
    TestSsoServicesSetTokenFunction setToken_ = nullptr;
    TestSsoServicesSetFaultFunction setFault_ = nullptr;
    TestSsoServicesSetThrowFunction setThrow_ = nullptr;
    TestSsoServicesRemoveMemberFunction removeMember_ = nullptr;
    TestSsoServicesSetInterfaceSizeFunction setInterfaceSize_ = nullptr;
    TestSsoServicesSetInstancesFunction setInstances_ = nullptr;
    TestSsoServicesCallsFunction calls_ = nullptr;
};

}  // namespace testing_support
