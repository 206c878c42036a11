#pragma once

// The controls of the scriptable SSO services double, exported beside its entry point. Member
// names are those of the calls it records: "WebServicesManager::IsLoggedIn",
// "WebServicesUIManager::InitializeWithTokenSpec", "OAuth2Token::IsValid" and so on, as the
// fields of QnSsoServicesInterface are named with "::" for the first "_".

#include <cstdint>

extern "C" {

// Forgets the calls and every script.
typedef void (*TestSsoServicesResetFunction)();
// Answers of a member, taken by its calls in order; the last one keeps answering. Booleans are
// 0 and 1; WebServicesManager::GetUserId answers its result.
typedef void (*TestSsoServicesSetAnswersFunction)(const char* member, const std::int32_t* answers, std::int32_t count);
// What GetUserId writes into the buffer, whatever its result; null writes nothing.
typedef void (*TestSsoServicesSetUserIdFunction)(const char16_t* userId);
// What OAuth2Token::GetToken returns; null returns null.
typedef void (*TestSsoServicesSetTokenFunction)(const char16_t* token);
// The member raises an access violation after recording its call; null clears it.
typedef void (*TestSsoServicesSetFaultFunction)(const char* member);
// The member throws a C++ exception (std::runtime_error) after recording its call, as a class
// library may; null clears it.
typedef void (*TestSsoServicesSetThrowFunction)(const char* member);
// Leaves the member's entry of the interface null.
typedef void (*TestSsoServicesRemoveMemberFunction)(const char* member);
// The interface's size field; 0 makes the entry point hand out no interface.
typedef void (*TestSsoServicesSetInterfaceSizeFunction)(std::uint32_t size);
// Whether GetInstance of the manager and of the user-interface manager gives one.
typedef void (*TestSsoServicesSetInstancesFunction)(bool manager, bool userInterface);
// The calls since the last reset, one line each: "Member(arguments)". Objects are named by kind
// and number ("configuration#1"); the manager handle is left out. Valid until the next control
// call.
typedef const char* (*TestSsoServicesCallsFunction)();

}  // extern "C"

inline constexpr char kTestSsoServicesReset[] = "TestSsoServices_Reset";
inline constexpr char kTestSsoServicesSetAnswers[] = "TestSsoServices_SetAnswers";
inline constexpr char kTestSsoServicesSetUserId[] = "TestSsoServices_SetUserId";
inline constexpr char kTestSsoServicesSetToken[] = "TestSsoServices_SetToken";
inline constexpr char kTestSsoServicesSetFault[] = "TestSsoServices_SetFault";
inline constexpr char kTestSsoServicesSetThrow[] = "TestSsoServices_SetThrow";
inline constexpr char kTestSsoServicesRemoveMember[] = "TestSsoServices_RemoveMember";
inline constexpr char kTestSsoServicesSetInterfaceSize[] = "TestSsoServices_SetInterfaceSize";
inline constexpr char kTestSsoServicesSetInstances[] = "TestSsoServices_SetInstances";
inline constexpr char kTestSsoServicesCalls[] = "TestSsoServices_Calls";

// The data the double has signed through the callback handed to GetOAuth2AccessToken.
inline constexpr char kTestSsoServicesChallenge[] = "challenge of the SSO services double";
