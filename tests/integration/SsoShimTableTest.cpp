// The shim's interface table called directly, over the vendor-style class library: every
// function answers what its class member answers, and the table's failure, never an exception,
// when the member throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/Module.h"
#include "sso/ConsumerCredentials.h"
#include "sso/SignDataCallback.h"
#include "sso/SsoServicesInterface.h"
#include "support/LibraryCopies.h"
#include "support/LoadedModules.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironment;
using testing_support::ScratchFolder;
using testing_support::SharedLibraryFileName;
using testing_support::TestProgramFolder;

// Calls each function of the shim's table twice, once as normal and once while the class member
// behind it throws, and compares both results with a table of cases. SetUp builds a private
// deployment in a scratch folder, loads the shim and creates the objects the cases share. SignIn
// brings the classes to the same signed-in state before each call, and Configuration makes a
// complete configuration even while a member is set to throw. The throwing member is chosen
// through an environment variable that takes effect while the library is loaded.
constexpr std::uint64_t kLibraryVersion = 0x0001000000000000;  // 1.0.0.0
// Names the environment variable that holds the member to throw; ScopedEnvironment sets it only
// around the calls that should fail.
constexpr char kThrowingMembers[] = "TEV_VENDOR_SSO_SERVICES_THROW";
constexpr std::int32_t kUserAccessToken = 2;
// Must equal the UserId of the profile that SetUp writes, since the GetUserId case compares the
// two.
const std::u16string kUser = u"table.user@example.com";
using TextSetter = void (*QnSsoServicesInterface::*)(QnSsoConfiguration*, const char16_t*);

// Owns the loaded shim and the spec and token made through its table. They have to be destroyed
// through that table while the shim is still loaded.
class SsoShimTable : public testing::Test {
protected:
    void SetUp() override {
        const fs::path built = TestProgramFolder() / "sso-shim";
        // The shim needs the class library beside it, so both are copied into the same folder.
        for (const std::string& library :
             {SharedLibraryFileName("QnSSOServices"), SharedLibraryFileName("QnSSOServicesVendor")}) {
            const std::string failure = copies_.Place(built / library, folder_.Path(), library, kLibraryVersion);
            ASSERT_TRUE(failure.empty()) << failure;
        }
        // Settings and state of the test's own, never the user's.
        std::ofstream(folder_.Path() / "SSOClient.config", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SSOClient>\n  <StateFolder>state</StateFolder>\n"
               "  <Profile UserId=\"table.user@example.com\"/>\n</SSOClient>\n";
        // The settings stream above was a temporary and is closed by now, so the file is complete
        // before the shim loads.
        shimPath_ = folder_.Path() / SharedLibraryFileName("QnSSOServices");
        std::string reason;
        shim_ = platform::LoadModule(shimPath_.u16string(), &reason);
        ASSERT_NE(shim_, nullptr) << reason;
        const auto entryPoint =
            reinterpret_cast<QnSsoGetInterfaceFunction>(platform::FindModuleSymbol(shim_, kSsoServicesEntryPoint));
        ASSERT_NE(entryPoint, nullptr);
        table_ = entryPoint();
        ASSERT_NE(table_, nullptr);
        // The table is a plain struct compiled separately into the shim and this test. A different
        // size would mean different layouts, so this is checked before any function is called
        // through it.
        ASSERT_EQ(table_->size, sizeof(QnSsoServicesInterface));
        // Fetched, not created, so TearDown has nothing to destroy for it.
        manager_ = table_->WebServicesManager_GetInstance();
        ASSERT_NE(manager_, nullptr);
        spec_ = table_->OAuth2TokenSpec_Create(kUserAccessToken, u"data:read");
        token_ = table_->OAuth2Token_Create();
        ASSERT_TRUE(spec_ && token_);
    }

    void TearDown() override {
        // Without a table SetUp stopped before any object was made.
        if (!table_) return;
        // Objects go before the shim, because the functions that destroy them lie inside it.
        table_->OAuth2Token_Destroy(token_);
        table_->OAuth2TokenSpec_Destroy(spec_);
        table_->WebServicesManager_Logout(manager_);
        platform::UnloadModule(shim_);
        // Checks that the unload dropped the last reference and did not just lower a count.
        EXPECT_FALSE(testing_support::IsModuleLoaded(shimPath_));
        EXPECT_FALSE(testing_support::IsModuleLoaded(folder_.Path() / SharedLibraryFileName("QnSSOServicesVendor")))
            << "the classes go with the shim";
    }

    // A configuration of server 0 with its credentials, made while no member throws; the
    // setter given is then called once more, with the same text, as the members do now.
    QnSsoConfiguration* Configuration(TextSetter again = nullptr) {
        const tev::ConsumerCredentials credentials =
            tev::GetConsumerCredentials(Quandrel::WebServices::Server::Production);
        // Pairs the table's entry with the text it receives. The texts are pointers into
        // credentials, which therefore has to live until the last setter call.
        const std::pair<TextSetter, const std::u16string*> setters[] = {
            {&QnSsoServicesInterface::WebServicesConfiguration_SetConsumerKey, &credentials.consumerKey},
            {&QnSsoServicesInterface::WebServicesConfiguration_SetConsumerSecret, &credentials.consumerSecret},
            {&QnSsoServicesInterface::WebServicesConfiguration_SetOAuth2ConsumerKey, &credentials.oauth2ConsumerKey},
            {&QnSsoServicesInterface::WebServicesConfiguration_SetOAuth2ConsumerSecret,
             &credentials.oauth2ConsumerSecret},
        };
        QnSsoConfiguration* configuration = nullptr;
        {
            // Unsets the variable for this block only. A throwing member chosen by the caller is
            // suspended while the configuration is filled and is in force again once the block
            // ends.
            const ScopedEnvironment nothingThrows(kThrowingMembers, std::nullopt);
            configuration = table_->WebServicesConfiguration_Create();
            if (!configuration) return nullptr;
            table_->WebServicesConfiguration_SetServer(configuration, 0);
            for (const auto& [setter, text] : setters) (table_->*setter)(configuration, text->c_str());
        }
        // Repeats just the setter equal to again, now under the caller's setting. The default null
        // equals none of the four, so nothing is repeated.
        for (const auto& [setter, text] : setters)
            if (setter == again) (table_->*setter)(configuration, text->c_str());
        // The caller owns the result and destroys it.
        return configuration;
    }

    // Signed in on server 0 with OAuth2, holding a token, the user interface up.
    void SignIn() {
        const std::u16string folder = folder_.Path().u16string();
        // Points the classes to the folder with the SSOClient.config written by SetUp.
        table_->WebServicesManager_SetSupportFileSearchPaths(folder.c_str());
        ASSERT_TRUE(table_->WebServicesUIManager_InitializeWithTokenSpec(spec_));
        QnSsoConfiguration* configuration = Configuration();
        ASSERT_TRUE(table_->WebServicesManager_SetConfiguration(manager_, configuration));
        // Can be destroyed at once: the login and token calls below succeed without it, so the
        // classes do not depend on this object.
        table_->WebServicesConfiguration_Destroy(configuration);
        // Needed on each call, because the SetServer case leaves the manager on server 1.
        ASSERT_TRUE(table_->WebServicesManager_SetServer(manager_, 0));
        ASSERT_TRUE(table_->WebServicesUIManager_Login(table_->WebServicesUIManager_GetInstance()));
        // Leaves a valid token in token_, which the IsValid and GetToken cases read.
        ASSERT_TRUE(table_->WebServicesManager_GetOAuth2AccessToken(manager_, spec_, token_,
                                                                    Quandrel::WebServices::SignDataCallback, true));
    }

    ScratchFolder folder_;
    testing_support::LibraryCopies copies_;
    // Kept as a member so that TearDown can ask whether the module is gone after the handle is
    // released.
    fs::path shimPath_;
    platform::ModuleHandle shim_ = nullptr;
    const QnSsoServicesInterface* table_ = nullptr;
    QnSsoManager* manager_ = nullptr;
    QnSsoTokenSpec* spec_ = nullptr;
    QnSsoToken* token_ = nullptr;
};

TEST_F(SsoShimTable, EveryFunctionAnswersItsMemberAndItsFailureWhenTheMemberThrows) {
    using I = QnSsoServicesInterface;
    const I& t = *table_;
    // One table function and its two expected results. Pointers, booleans and counts are all
    // reduced to an integer so that one loop can compare them.
    struct Case {
        const char* member;  // as the classes name it when it throws
        // Runs twice, each time after a fresh SignIn, so it may change the state, for instance by
        // logging out.
        std::function<std::int64_t()> call;
        std::int64_t answer;   // what the member's answer gives
        std::int64_t failure;  // and the table's failure
    };
    // Reduces a create and destroy pair to 1 or 0. When the constructor throws, object is null and
    // destroy is called with null, so that has to be accepted as well.
    const auto made = [](auto* object, auto destroy) {
        const bool madeOne = object != nullptr;
        destroy(object);
        return std::int64_t{madeOne};
    };
    // Builds the call for a setter case. Setters return nothing, so their failure is seen one step
    // later, when SetConfiguration refuses the configuration.
    const auto refused = [&](TextSetter setter) {
        // setter is captured by value because the parameter is gone by the time the loop runs the
        // case.
        return [&, setter] {
            QnSsoConfiguration* configuration = Configuration(setter);
            const bool accepted = t.WebServicesManager_SetConfiguration(manager_, configuration);
            t.WebServicesConfiguration_Destroy(configuration);
            return std::int64_t{accepted};
        };
    };
    const Case cases[] = {
        {"WebServicesManager::GetInstance", [&] { return std::int64_t{t.WebServicesManager_GetInstance() != nullptr}; },
         1, 0},
        {"WebServicesManager::SetConfiguration",
         [&] {
             // Filled with nothing throwing, so a 0 here comes from SetConfiguration itself and
             // not from an incomplete configuration.
             QnSsoConfiguration* configuration = Configuration();
             const bool accepted = t.WebServicesManager_SetConfiguration(manager_, configuration);
             t.WebServicesConfiguration_Destroy(configuration);
             return std::int64_t{accepted};
         },
         1, 0},
        {"WebServicesManager::SetServer", [&] { return std::int64_t{t.WebServicesManager_SetServer(manager_, 1)}; }, 1,
         0},
        {"WebServicesManager::RestoreLogin", [&] { return std::int64_t{t.WebServicesManager_RestoreLogin(manager_)}; },
         1, 0},
        {"WebServicesManager::IsLoggedIn", [&] { return std::int64_t{t.WebServicesManager_IsLoggedIn(manager_)}; }, 1,
         0},
        {"WebServicesManager::IsLoginExpired",
         [&] {
             // Signed out, the member answers 1, which differs from the failure's 0. Logout is not
             // the member named to throw, so it works in both runs.
             t.WebServicesManager_Logout(manager_);
             return std::int64_t{t.WebServicesManager_IsLoginExpired(manager_)};
         },
         1, 0},
        {"WebServicesManager::GetUserId",
         [&] {
             char16_t buffer[64];
             // Filling with 'x' makes any write visible. The result is 1 for the right user, 0 for
             // a failure that left the buffer alone, -1 for a failure that wrote to it and -2 for
             // a wrong text.
             std::fill(std::begin(buffer), std::end(buffer), u'x');
             // 64 is the buffer's size in char16_t units; the user takes 22 and the NUL one more.
             const std::int32_t result = t.WebServicesManager_GetUserId(manager_, buffer, 64);
             // The buffer holds the user with its NUL, or nothing was written.
             if (result == 0) return std::int64_t{buffer[0] == u'x' ? 0 : -1};
             return std::int64_t{std::u16string(buffer) == kUser ? 1 : -2};
         },
         1, 0},
        {"WebServicesManager::GetOAuth2AccessToken",
         [&] {
             return std::int64_t{t.WebServicesManager_GetOAuth2AccessToken(
                 manager_, spec_, token_, Quandrel::WebServices::SignDataCallback, true)};
         },
         1, 0},
        {"WebServicesManager::RefreshOAuth2Token",
         [&] { return std::int64_t{t.WebServicesManager_RefreshOAuth2Token(manager_, spec_, true)}; }, 1, 0},
        {"WebServicesManager::Logout", [&] { return std::int64_t{t.WebServicesManager_Logout(manager_)}; }, 1, 0},
        {"WebServicesManager::SetSupportFileSearchPaths",
         [&] {
             const std::u16string folder = folder_.Path().u16string();
             // Returns nothing, so both expected values are 0 and the case checks only that no
             // exception gets out.
             t.WebServicesManager_SetSupportFileSearchPaths(folder.c_str());
             return std::int64_t{0};
         },
         0, 0},
        {"WebServicesConfiguration::WebServicesConfiguration",
         [&] { return made(t.WebServicesConfiguration_Create(), t.WebServicesConfiguration_Destroy); }, 1, 0},
        // A setter that throws leaves the configuration short of what it was handed: it is
        // refused, even where an earlier call had set the same text.
        {"WebServicesConfiguration::SetServer",
         [&] {
             QnSsoConfiguration* configuration = Configuration();
             // SetServer is not among the setters Configuration can repeat, so it is called again
             // here. The first call already set 0, yet a throw in this one must still get the
             // configuration refused.
             t.WebServicesConfiguration_SetServer(configuration, 0);
             const bool accepted = t.WebServicesManager_SetConfiguration(manager_, configuration);
             t.WebServicesConfiguration_Destroy(configuration);
             return std::int64_t{accepted};
         },
         1, 0},
        {"WebServicesConfiguration::SetConsumerKey", refused(&I::WebServicesConfiguration_SetConsumerKey), 1, 0},
        {"WebServicesConfiguration::SetConsumerSecret", refused(&I::WebServicesConfiguration_SetConsumerSecret), 1, 0},
        {"WebServicesConfiguration::SetOAuth2ConsumerKey", refused(&I::WebServicesConfiguration_SetOAuth2ConsumerKey),
         1, 0},
        {"WebServicesConfiguration::SetOAuth2ConsumerSecret",
         refused(&I::WebServicesConfiguration_SetOAuth2ConsumerSecret), 1, 0},
        {"OAuth2TokenSpec::OAuth2TokenSpec",
         [&] { return made(t.OAuth2TokenSpec_Create(kUserAccessToken, u"data:read"), t.OAuth2TokenSpec_Destroy); }, 1,
         0},
        {"OAuth2Token::OAuth2Token", [&] { return made(t.OAuth2Token_Create(), t.OAuth2Token_Destroy); }, 1, 0},
        {"OAuth2Token::IsValid", [&] { return std::int64_t{t.OAuth2Token_IsValid(token_)}; }, 1, 0},
        {"OAuth2Token::GetToken",
         [&] {
             const char16_t* text = t.OAuth2Token_GetToken(token_);
             // Null and empty text both count as no token.
             return std::int64_t{text != nullptr && text[0] != 0};
         },
         1, 0},
        {"WebServicesUIManager::Initialize(const OAuth2TokenSpec&)",
         [&] { return std::int64_t{t.WebServicesUIManager_InitializeWithTokenSpec(spec_)}; }, 1, 0},
        {"WebServicesUIManager::Initialize()", [&] { return std::int64_t{t.WebServicesUIManager_Initialize()}; }, 1, 0},
        {"WebServicesUIManager::IsInitialized", [&] { return std::int64_t{t.WebServicesUIManager_IsInitialized()}; }, 1,
         0},
        {"WebServicesUIManager::Uninitialize", [&] { return std::int64_t{t.WebServicesUIManager_Uninitialize()}; }, 1,
         0},
        {"WebServicesUIManager::GetInstance",
         [&] { return std::int64_t{t.WebServicesUIManager_GetInstance() != nullptr}; }, 1, 0},
        {"WebServicesUIManager::Login",
         [&] {
             // Signs out first, so that Login has to sign in anew and cannot rest on the session
             // SignIn left.
             t.WebServicesManager_Logout(manager_);
             return std::int64_t{t.WebServicesUIManager_Login(t.WebServicesUIManager_GetInstance())};
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        SignIn();
        // Stays empty if the call throws, so the comparison below fails too and never reads an
        // unset value.
        std::optional<std::int64_t> answer;
        EXPECT_NO_THROW(answer = c.call());
        EXPECT_EQ(answer, c.answer) << "the member's own answer";
        // The first call may have logged out, changed the server or shut the user interface down,
        // so the state is rebuilt. This happens before the variable is set, so nothing throws in
        // it.
        SignIn();
        std::optional<std::int64_t> failure;
        {
            // The scope ends with the block, so the next case's SignIn runs without a throwing
            // member.
            const ScopedEnvironment throwing(kThrowingMembers, std::string(c.member));
            EXPECT_NO_THROW(failure = c.call()) << "an exception left the shim";
        }
        EXPECT_EQ(failure, c.failure) << "the table's failure";
    }
}

}  // namespace
