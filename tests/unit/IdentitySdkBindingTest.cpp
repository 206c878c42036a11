/*
 * Drives IDSDKWrapper against a scripted double of the identity SDK and checks which SDK functions
 * it calls, in which order and with which arguments, and what codes and log lines come back. A
 * test scripts the double, calls the wrapper, then compares the recorded calls and the captured
 * log. A successful Init leaves the SDK initialised and a further Init then does nothing, so a
 * test that repeats it has to de-initialise in between.
 */
#include <string>
#include <vector>

#include "identity/IDSDKWrapper.h"
#include "unit/IdentitySdkTesting.h"

namespace tev {

namespace {

using identity_testing::Calls;
using identity_testing::DeinitialiseAfterRequest;
using identity_testing::IdentitySdkDouble;
using identity_testing::Request;
using tev::IDSDKWrapper;

using IdentitySdkBinding = IdentitySdkDouble;

// The two identifiers differ so that a swapped registration order shows up when the calls are
// compared.
const char kFirstClient[] = "Tq7Lw3RzX9cVn2HbJ8sPd4KfYm6Ge1Ua";
const char kSecondClient[] = "Hs5Xv8NkQ2rWz7LcB4tMj9PyDf3Ga6Ee";

// Gives the five calls expected for one client. The double numbers its handles from 1 while the
// flag counts from 0, so number 2 yields the handle config#2 and the flag "1".
Calls ConfigurationCalls(int number, const char* clientId) {
    const std::string handle = "config#" + std::to_string(number);
    return {{"idsdk_create_product_config", clientId, "data:read"},
            {"idsdk_set_product_line_name", handle, "TEV Desktop SDK"},
            {"idsdk_set_product_release_id", handle, "Kav"},
            {"idsdk_set_product_build_id", handle, "5.0.27.0"},
            {"idsdk_set_product_config", std::to_string(number - 1), handle}};
}

TEST_F(IdentitySdkBinding, InitRegistersTheFirstClientWithFlagZeroThenTheSecondWithFlagOne) {
    EXPECT_EQ(IDSDKWrapper::Init(Request("{'idsdk': true}")), 0);
    Calls expected{{"idsdk_get_boolean", "1"}, {"idsdk_init"}};
    for (const auto& call : ConfigurationCalls(1, kFirstClient)) expected.push_back(call);
    for (const auto& call : ConfigurationCalls(2, kSecondClient)) expected.push_back(call);
    EXPECT_EQ(RecordedCalls(), expected);
    EXPECT_TRUE(Logged(kLogDebug, "IDSDK intialized"));
    EXPECT_TRUE(LinesAt(kLogError).empty());
}

TEST_F(IdentitySdkBinding, InitOnAnInitialisedSdkCallsNothingMore) {
    ASSERT_EQ(IDSDKWrapper::Init(Request("{}")), 0);
    Script("{'reset': false}");
    // Only what the second Init adds is judged: one look at the state. Its request for 'stg'
    // therefore has no effect on an SDK that is already initialised.
    const std::size_t before = RecordedCalls().size();
    EXPECT_EQ(IDSDKWrapper::Init(Request("{'helvix_env': 'stg'}")), 0);
    const Calls calls = RecordedCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), (identity_testing::Call{"idsdk_get_boolean", "1"}));
    EXPECT_EQ(CallsOf("idsdk_init").size(), 1u);
}

TEST_F(IdentitySdkBinding, HelvixEnvChoosesTheServer) {
    struct Case {
        const char* request;
        std::vector<std::string> server;  // empty: no idsdk_set_server
    };
    // Letter case is ignored but the whole text must match: 'sTg' gives server 1, while 'stage',
    // 'stgx' and ' stg' with its leading blank give 0. An empty text or a value that is not a text
    // leaves the server unset.
    const Case cases[] = {
        {"{'helvix_env': 'stg'}", {"1"}},
        {"{'helvix_env': 'STG'}", {"1"}},
        {"{'helvix_env': 'sTg'}", {"1"}},
        {"{'helvix_env': 'prod'}", {"0"}},
        {"{'helvix_env': 'stage'}", {"0"}},
        {"{'helvix_env': 'stgx'}", {"0"}},
        {"{'helvix_env': ' stg'}", {"0"}},
        {"{'helvix_env': ''}", {}},
        {"{'helvix_env': 5}", {}},
        {"{'helvix_env': true}", {}},
        {"{}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Script("{'reset': true}");
        {
            // Cleans up at the end of this block, so the next row's Init starts from an
            // uninitialised SDK and really runs.
            DeinitialiseAfterRequest cleanUp;
            EXPECT_EQ(IDSDKWrapper::Init(Request(c.request)), 0);
        }
        const Calls servers = CallsOf("idsdk_set_server");
        if (c.server.empty()) {
            EXPECT_TRUE(servers.empty());
        } else {
            EXPECT_EQ(servers, Calls{c.server});
        }
    }
}

TEST_F(IdentitySdkBinding, EachFailureOfInitGivesItsCodeAndErrorLine) {
    struct Case {
        const char* name;
        const char* script;
        const char* request;
        std::int32_t code;
        const char* error;
        std::size_t configurations;  // idsdk_create_product_config calls made
    };
    // A scripted 0 is a failure without a code, which Init reports as 2000; a null configuration
    // gives 7. The last column shows where Init stopped: 0 when idsdk_init fails, 1 when the first
    // client is refused, 2 when the server, set after both clients, is refused.
    const Case cases[] = {
        {"init fails", "{'fail': {'idsdk_init': 1234}}", "{}", 1234, "IDSDKWrapper: idsdk_init failed with 1234", 0},
        {"init gives no code", "{'fail': {'idsdk_init': 0}}", "{}", 2000, "IDSDKWrapper: idsdk_init failed with 2000",
         0},
        {"first configuration null", "{'null_config_call': 1}", "{}", 7,
         "IDSDKWrapper: idsdk_create_product_config failed", 1},
        {"second configuration null", "{'null_config_call': 2}", "{}", 7,
         "IDSDKWrapper: idsdk_create_product_config failed", 2},
        {"configuration refused", "{'fail': {'idsdk_set_product_config': 1077}}", "{}", 1077,
         "IDSDKWrapper: idsdk_set_product_config failed with 1077", 1},
        {"configuration gives no code", "{'fail': {'idsdk_set_product_config': 0}}", "{}", 2000,
         "IDSDKWrapper: idsdk_set_product_config failed with 2000", 1},
        {"server refused", "{'fail': {'idsdk_set_server': 1055}}", "{'helvix_env': 'stg'}", 1055,
         "IDSDKWrapper: idsdk_set_server failed with 1055", 2},
        {"server gives no code", "{'fail': {'idsdk_set_server': 0}}", "{'helvix_env': 'prod'}", 2000,
         "IDSDKWrapper: idsdk_set_server failed with 2000", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("{'reset': true}");
        Script(c.script);
        ClearLog();
        {
            DeinitialiseAfterRequest cleanUp;
            EXPECT_EQ(IDSDKWrapper::Init(Request(c.request)), c.code);
        }
        // Comparing the whole list also proves that a failure is logged once and that no later
        // step adds a line.
        EXPECT_EQ(LinesAt(kLogError), std::vector<std::string>{c.error});
        EXPECT_EQ(CallsOf("idsdk_create_product_config").size(), c.configurations);
        EXPECT_FALSE(Logged(kLogDebug, "IDSDK intialized"));
        // The clean-up de-initialised whatever the failure left initialised.
        EXPECT_FALSE(IDSDKWrapper::GetBoolean(tev::kIdsdkBooleanInitialized));
    }
}

TEST_F(IdentitySdkBinding, MissingFunctionsAreReportedAndSkippedOrGiveNoCode) {
    LoadDouble("identity-sdk-partial");
    EXPECT_EQ(IDSDKWrapper::Init(Request("{}")), 0);
    // Each missing setter is skipped after its line, once per configuration.
    EXPECT_EQ(LinesAt(kLogError),
              (std::vector<std::string>(2, "LibraryCFunctionCaller: idsdk_set_product_release_id not found")));
    EXPECT_EQ(CallsOf("idsdk_set_product_build_id").size(), 2u);
    // No clean-up guard is used here. Without this call the next Init would find the SDK
    // initialised and never reach the server.
    IDSDKWrapper::CallCode("idsdk_deinit");

    ClearLog();
    EXPECT_EQ(IDSDKWrapper::Init(Request("{'helvix_env': 'stg'}")), 2000);
    const auto errors = LinesAt(kLogError);
    // The skipped setters log their lines first, so only the last two lines belong to the server.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "LibraryCFunctionCaller: idsdk_set_server not found");
    EXPECT_EQ(errors.back(), "IDSDKWrapper: idsdk_set_server failed with 2000");
    EXPECT_EQ(IDSDKWrapper::SetServer(0), 2000);
    EXPECT_EQ(IDSDKWrapper::GetToken(nullptr), 0);
}

// Without a name nothing is looked up, so nothing is logged; an unknown name gives the same 2000
// but leaves a line.
TEST_F(IdentitySdkBinding, CallCodeWithoutANameCallsNothing) {
    EXPECT_EQ(IDSDKWrapper::CallCode(""), 2000);
    EXPECT_EQ(IDSDKWrapper::CallCode(nullptr), 2000);
    EXPECT_TRUE(RecordedCalls().empty());
    EXPECT_TRUE(LinesAt(kLogError).empty());
    EXPECT_EQ(IDSDKWrapper::CallCode("idsdk_no_such_function"), 2000);
    EXPECT_EQ(LinesAt(kLogError), std::vector<std::string>{"LibraryCFunctionCaller: idsdk_no_such_function not found"});
}

TEST_F(IdentitySdkBinding, TheOperationsPassTheirArgumentsAndCodes) {
    Script("{'fail': {'idsdk_logout': 0, 'idsdk_set_product_config': 1003}}");
    // The wrapper's Logout hands the 0 on unchanged. It is Login that reports a sign-out without a
    // code as 2000.
    EXPECT_EQ(IDSDKWrapper::Logout(), 0);
    EXPECT_EQ(CallsOf("idsdk_logout"), Calls{{"0x10000000"}});
    EXPECT_EQ(IDSDKWrapper::SetProductConfig(1, nullptr), 1003);
    EXPECT_EQ(CallsOf("idsdk_set_product_config"), (Calls{{"1", "null"}}));
    // The SDK's own code comes through here, whereas Init and Login answer 0 for success.
    EXPECT_EQ(IDSDKWrapper::CallCode("idsdk_login"), 1000);
    // The double completes a sign-in at the first look.
    EXPECT_TRUE(IDSDKWrapper::GetBoolean(2));
    EXPECT_EQ(CallsOf("idsdk_get_boolean"), Calls{{"2"}});
}

}  // namespace

}  // namespace tev
