// The SSO services library as a test scripts it: every member of the interface records its call
// with its arguments and gives the answer the test has set (ScriptableSsoServices.h).
// Unscripted answers: true, except IsLoggedIn and IsLoginExpired (false), IsInitialized (whether
// an Initialize has succeeded since the last Uninitialize) and GetUserId (the length of the
// identifier set, 0 without one).
#include "doubles/sso-services/ScriptableSsoServices.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/TextConversion.h"
#include "sso/SsoServicesInterface.h"

// Stands in for a real sign-on library behind a table of C function pointers. Each function in the
// table goes through Enter, which logs the call and picks the answer; the functions then add their
// own effects, such as making an object or filling a buffer. The exported TestSsoServices
// functions write the script that Enter reads, and both sides share one State guarded by one
// mutex. That mutex cannot be taken twice by a thread, so a function must let go of it before
// calling Enter, CurrentScript or NextId. The table is a single static object edited in place, so
// changes show through a pointer handed out earlier.
struct QnSsoManager {
    int unused;
};
struct QnSsoUIManager {
    int unused;
};
// Holds nothing but its number: the server, keys and secrets given to the setters go into the call
// record and are not stored here.
struct QnSsoConfiguration {
    int id;
};
struct QnSsoTokenSpec {
    int id;
};
struct QnSsoToken {
    int id;
    // Owns the characters that TokenGetToken returns, so that pointer lasts until the next
    // TokenGetToken on the same token or until the token is destroyed.
    std::optional<std::u16string> text;
};

namespace {

// The default values here are the unscripted behaviour, because Reset simply assigns a fresh
// Script.
struct Script {
    std::map<std::string, std::vector<std::int32_t>> answers;
    // How many scripted answers a member has given. It keeps counting past the end of the list;
    // Enter limits the index, not this count.
    std::map<std::string, std::size_t> answered;
    // No value and an empty string differ: without a value GetUserId leaves the buffer untouched,
    // while an empty string writes a lone terminator.
    std::optional<std::u16string> userId;
    std::optional<std::u16string> token = std::u16string(u"token-from-double");
    // One member at a time can be set to fault, and one to throw. The empty string matches no
    // member and so means none.
    std::string faultMember;
    std::string throwMember;
    bool managerPresent = true;
    bool userInterfacePresent = true;
};

// The mutex also guards theInterface and handsOutInterface, which live outside this struct.
struct State {
    std::mutex mutex;
    Script script;
    std::vector<std::string> calls;
    // Keeps the text returned by TestSsoServices_Calls alive after that function has returned.
    std::string callsText;
    bool userInterfaceInitialized = false;
    int configurations = 0;
    int specs = 0;
    int tokens = 0;
    // Token specs not destroyed yet: a test that takes Destroy away leaves them to Reset.
    std::vector<QnSsoTokenSpec*> liveSpecs;

    // Takes no lock itself, since Reset calls it with the mutex already held and locking again
    // would hang or worse.
    void DeleteLiveSpecs() {
        for (QnSsoTokenSpec* spec : liveSpecs) delete spec;
        liveSpecs.clear();
    }
    ~State() { DeleteLiveSpecs(); }
};

// A local static is built on first use, and C++ guarantees that this happens once even if several
// threads arrive together.
State& TheState() {
    static State state;
    return state;
}

// The two managers are handles whose address is all that counts. They are static, so unlike
// configurations, specs and tokens they are neither allocated nor freed.
QnSsoManager theManager{};
QnSsoUIManager theUserInterface{};

// A null text is recorded as <null> and does not reach the conversion.
std::string Text(const char16_t* text) { return text ? platform::ConvertUtf16ToUtf8(text) : std::string("<null>"); }
std::string Bool(bool value) { return value ? "true" : "false"; }
// Name("spec", 2) gives "spec#2"; the overloads below add the null case for each kind of object.
std::string Name(const char* kind, int id) { return std::string(kind) + "#" + std::to_string(id); }
std::string Name(const QnSsoConfiguration* c) { return c ? Name("configuration", c->id) : "<null>"; }
std::string Name(const QnSsoTokenSpec* s) { return s ? Name("spec", s->id) : "<null>"; }
std::string Name(const QnSsoToken* t) { return t ? Name("token", t->id) : "<null>"; }

// Kept in a volatile pointer so that the compiler cannot see the null coming.
volatile int* volatile faultTarget = nullptr;

// Out of the sanitizers' sight, whose null check would stop the program before the fault.
__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void FaultOnPurpose() { *faultTarget = 1; }

// Records the call, then gives its next scripted answer or the fallback. A member told to fault
// or to throw does so after its lock is released, as a library that crashes or throws would.
// The arguments' text is made in here, from a literal or a function that makes it: a fault
// leaves by a long jump, which would leave a text its caller made behind, never freed.
template <typename Arguments>
std::int32_t Enter(const char* member, const Arguments& arguments, std::int32_t fallback) {
    State& state = TheState();
    // Both decisions are read under the lock but acted on after it. A long jump out of the fault
    // would skip the lock guard's destructor and leave the mutex locked for the next call.
    bool fault = false;
    bool raise = false;
    std::int32_t answer = fallback;
    {
        // The inner block ends the life of this string, as well as the lock, before a fault can
        // happen.
        std::string call = std::string(member) + "(";
        // A function is called to make its text; a literal such as "" is not invocable and is
        // appended as it is.
        if constexpr (std::is_invocable_v<const Arguments&>)
            call += arguments();
        else
            call += arguments;
        call += ")";
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back(std::move(call));
        // find is used instead of the index operator so that looking up an unscripted member adds
        // no entry.
        const auto found = state.script.answers.find(member);
        // An empty list counts as unscripted and leaves the fallback in place. Without this check,
        // size() - 1 below would wrap around to a huge index.
        if (found != state.script.answers.end() && !found->second.empty()) {
            std::size_t& next = state.script.answered[member];
            // With answers {0, 1} the first call takes index 0, the second index 1, and the third
            // has next = 2, which min(2, 1) brings back to index 1, so it answers 1 again.
            answer = found->second[std::min(next, found->second.size() - 1)];
            ++next;
        }
        fault = state.script.faultMember == member;
        raise = state.script.throwMember == member;
    }
    // The fault comes first, so a member set both to fault and to throw faults.
    if (fault) FaultOnPurpose();
    if (raise) throw std::runtime_error(std::string("scripted failure of ") + member);
    return answer;
}

// Carries a bool through Enter as 0 or 1. A scripted answer other than 0 reads as true, so 2 or -1
// does too.
template <typename Arguments>
bool EnterBool(const char* member, const Arguments& arguments, bool fallback) {
    return Enter(member, arguments, fallback ? 1 : 0) != 0;
}

// Returns a copy, so the caller can go on reading it after the lock is released while a control
// function changes the original.
Script CurrentScript() {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().script;
}

// The pointer to member selects the counter, so each kind of object is numbered on its own.
// Counting up before returning makes the first number 1, which leaves 0 free to mean null in the
// Destroy functions.
int NextId(int State::*counter) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return ++(TheState().*counter);
}

// WebServicesManager

QnSsoManager* ManagerGetInstance() {
    // The answer is dropped: SetAnswers cannot change what this returns, only SetInstances can.
    // The call is recorded either way.
    Enter("WebServicesManager::GetInstance", "", 0);
    return CurrentScript().managerPresent ? &theManager : nullptr;
}

void ManagerSetSupportFileSearchPaths(const char16_t* paths) {
    Enter(
        "WebServicesManager::SetSupportFileSearchPaths", [&] { return Text(paths); }, 0);
}

bool ManagerSetConfiguration(QnSsoManager*, const QnSsoConfiguration* configuration) {
    return EnterBool(
        "WebServicesManager::SetConfiguration", [&] { return Name(configuration); }, true);
}

bool ManagerSetServer(QnSsoManager*, std::int32_t server) {
    return EnterBool(
        "WebServicesManager::SetServer", [&] { return std::to_string(server); }, true);
}

bool ManagerRestoreLogin(QnSsoManager*) { return EnterBool("WebServicesManager::RestoreLogin", "", true); }

bool ManagerIsLoggedIn(const QnSsoManager*) { return EnterBool("WebServicesManager::IsLoggedIn", "", false); }

bool ManagerIsLoginExpired(const QnSsoManager*) { return EnterBool("WebServicesManager::IsLoginExpired", "", false); }

std::int32_t ManagerGetUserId(const QnSsoManager*, char16_t* buffer, std::int32_t size) {
    std::size_t length = 0;
    {
        // The length is needed as the fallback before Enter is called, and this block must close
        // first because Enter takes the same mutex.
        std::lock_guard<std::mutex> lock(TheState().mutex);
        length = TheState().script.userId.value_or(u"").size();
    }
    // The result does not depend on the buffer. For the identifier "alice" and size 3 the record
    // shows "3" and the unscripted result is 5, although only part of the text fits.
    const std::int32_t result = Enter(
        "WebServicesManager::GetUserId", [&] { return std::to_string(size); }, static_cast<std::int32_t>(length));
    const Script script = CurrentScript();
    const std::u16string userId = script.userId.value_or(u"");
    // Besides sparing a null buffer, this keeps size - 1 from going negative, which would turn
    // into a huge unsigned count below.
    if (script.userId && buffer && size > 0) {
        // One unit is kept for the terminator: "alice" with size 3 gives min(5, 2) = 2, so the
        // buffer receives "al" and a zero.
        const std::size_t units = std::min(userId.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, userId.data(), units * sizeof(char16_t));
        buffer[units] = 0;
    }
    return result;
}

// The token object is left unchanged: its text comes from the script when TokenGetToken is called,
// whatever this function answered.
bool ManagerGetOAuth2AccessToken(QnSsoManager*, const QnSsoTokenSpec* spec, QnSsoToken* token,
                                 QnSsoSignDataCallback callback, bool refreshIfExpired) {
    int signedLength = -1;
    // The callback runs before Enter and with no lock held, so it is called even when this member
    // is set to fault, throw or answer false. The signed bytes are thrown away and only the
    // returned length is recorded.
    if (callback) {
        char buffer[512];
        signedLength = callback(kTestSsoServicesChallenge, static_cast<int>(std::strlen(kTestSsoServicesChallenge)),
                                buffer, static_cast<int>(sizeof buffer), nullptr);
    }
    return EnterBool(
        "WebServicesManager::GetOAuth2AccessToken",
        [&] {
            // A callback that returns 64 is recorded as "signed 64", giving a line such as
            // "WebServicesManager::GetOAuth2AccessToken(spec#1, token#1, signed 64, true)".
            const std::string signature = callback ? "signed " + std::to_string(signedLength) : "no callback";
            return Name(spec) + ", " + Name(token) + ", " + signature + ", " + Bool(refreshIfExpired);
        },
        true);
}

bool ManagerRefreshOAuth2Token(QnSsoManager*, const QnSsoTokenSpec* spec, bool force) {
    return EnterBool(
        "WebServicesManager::RefreshOAuth2Token", [&] { return Name(spec) + ", " + Bool(force); }, true);
}

bool ManagerLogout(QnSsoManager*) { return EnterBool("WebServicesManager::Logout", "", true); }

// WebServicesConfiguration

// Objects are made once the call is entered, so that a call that faults or throws leaves none.
QnSsoConfiguration* ConfigurationCreate() {
    Enter("WebServicesConfiguration::Create", "", 0);
    // The number is drawn after Enter as well, so a call that faults or throws uses none up and
    // the next object gets it.
    return new QnSsoConfiguration{NextId(&State::configurations)};
}

// Objects are freed before the call is entered, for the same reason.
void ConfigurationDestroy(QnSsoConfiguration* configuration) {
    // The number is copied out before the delete because the record is written afterwards, when
    // the object can no longer be read. Null gives 0, which is recorded as <null>.
    const int id = configuration ? configuration->id : 0;
    delete configuration;
    Enter(
        "WebServicesConfiguration::Destroy", [id] { return id ? Name("configuration", id) : "<null>"; }, 0);
}

void ConfigurationSetServer(QnSsoConfiguration* configuration, std::int32_t server) {
    Enter(
        "WebServicesConfiguration::SetServer", [&] { return Name(configuration) + ", " + std::to_string(server); }, 0);
}

// The text is recorded in full, as in the other key and secret setters, so a test can compare
// exactly what was passed.
void ConfigurationSetConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    Enter(
        "WebServicesConfiguration::SetConsumerKey", [&] { return Name(configuration) + ", " + Text(text); }, 0);
}

void ConfigurationSetConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    Enter(
        "WebServicesConfiguration::SetConsumerSecret", [&] { return Name(configuration) + ", " + Text(text); }, 0);
}

void ConfigurationSetOAuth2ConsumerKey(QnSsoConfiguration* configuration, const char16_t* text) {
    Enter(
        "WebServicesConfiguration::SetOAuth2ConsumerKey", [&] { return Name(configuration) + ", " + Text(text); }, 0);
}

void ConfigurationSetOAuth2ConsumerSecret(QnSsoConfiguration* configuration, const char16_t* text) {
    Enter(
        "WebServicesConfiguration::SetOAuth2ConsumerSecret", [&] { return Name(configuration) + ", " + Text(text); },
        0);
}

// OAuth2TokenSpec and OAuth2Token

QnSsoTokenSpec* TokenSpecCreate(std::int32_t type, const char16_t* scope) {
    Enter(
        "OAuth2TokenSpec::Create", [&] { return std::to_string(type) + ", " + Text(scope); }, 0);
    // NextId takes and releases the mutex itself, so the object has to be made before the lock on
    // the next line.
    auto* spec = new QnSsoTokenSpec{NextId(&State::specs)};
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().liveSpecs.push_back(spec);
    return spec;
}

void TokenSpecDestroy(QnSsoTokenSpec* spec) {
    const int id = spec ? spec->id : 0;
    {
        std::lock_guard<std::mutex> lock(TheState().mutex);
        auto& live = TheState().liveSpecs;
        // The spec must leave the list before it is deleted, or a later Reset would free it a
        // second time. Null is not in the list, so nothing is erased for it.
        live.erase(std::remove(live.begin(), live.end(), spec), live.end());
    }
    delete spec;
    Enter(
        "OAuth2TokenSpec::Destroy", [id] { return id ? Name("spec", id) : "<null>"; }, 0);
}

QnSsoToken* TokenCreate() {
    Enter("OAuth2Token::Create", "", 0);
    // Tokens, like configurations, are not kept in a live list: the caller owns one until it
    // passes it to the matching Destroy, and Reset does not free it.
    return new QnSsoToken{NextId(&State::tokens), std::nullopt};
}

void TokenDestroy(QnSsoToken* token) {
    const int id = token ? token->id : 0;
    delete token;
    Enter(
        "OAuth2Token::Destroy", [id] { return id ? Name("token", id) : "<null>"; }, 0);
}

bool TokenIsValid(const QnSsoToken* token) {
    return EnterBool(
        "OAuth2Token::IsValid", [&] { return Name(token); }, true);
}

const char16_t* TokenGetToken(const QnSsoToken* token) {
    Enter(
        "OAuth2Token::GetToken", [&] { return Name(token); }, 0);
    // The returned characters must outlive this call, so they are stored in the token despite the
    // const parameter. The cast is allowed because TokenCreate makes the tokens as non-const
    // objects.
    auto* writable = const_cast<QnSsoToken*>(token);
    // The script is read afresh on each call, so a SetToken between two calls changes what the
    // same token returns.
    writable->text = CurrentScript().token;
    return writable->text ? writable->text->c_str() : nullptr;
}

// WebServicesUIManager

void NoteInitialized(bool initialized) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    // A failed initialization leaves the flag as it was, so it does not undo an earlier successful
    // one.
    if (initialized) TheState().userInterfaceInitialized = true;
}

bool UIInitializeWithTokenSpec(const QnSsoTokenSpec* spec) {
    const bool result = EnterBool(
        "WebServicesUIManager::InitializeWithTokenSpec", [&] { return Name(spec); }, true);
    // Comes after the call is entered, so a fault or exception there leaves the flag unchanged. A
    // scripted 0 makes result false and does not set it either.
    NoteInitialized(result);
    return result;
}

bool UIInitialize() {
    const bool result = EnterBool("WebServicesUIManager::Initialize", "", true);
    NoteInitialized(result);
    return result;
}

bool UIIsInitialized() {
    bool initialized = false;
    {
        std::lock_guard<std::mutex> lock(TheState().mutex);
        // The flag is only the fallback: answers scripted for IsInitialized win over it.
        initialized = TheState().userInterfaceInitialized;
    }
    return EnterBool("WebServicesUIManager::IsInitialized", "", initialized);
}

bool UIUninitialize() {
    {
        std::lock_guard<std::mutex> lock(TheState().mutex);
        // Cleared before the call is entered, so the user interface counts as uninitialized even
        // if Uninitialize then faults, throws or is scripted to answer false.
        TheState().userInterfaceInitialized = false;
    }
    return EnterBool("WebServicesUIManager::Uninitialize", "", true);
}

QnSsoUIManager* UIGetInstance() {
    Enter("WebServicesUIManager::GetInstance", "", 0);
    // As with the other manager, the script's presence flag decides the result and not a scripted
    // answer.
    return CurrentScript().userInterfacePresent ? &theUserInterface : nullptr;
}

bool UILogin(QnSsoUIManager*) { return EnterBool("WebServicesUIManager::Login", "", true); }

// The entries are matched to the fields by position alone, so their order must follow
// QnSsoServicesInterface. Several share a signature, IsLoggedIn and IsLoginExpired for example,
// and the compiler would not notice if they were swapped.
QnSsoServicesInterface FullInterface() {
    return {
        sizeof(QnSsoServicesInterface),
        ManagerGetInstance,
        ManagerSetSupportFileSearchPaths,
        ManagerSetConfiguration,
        ManagerSetServer,
        ManagerRestoreLogin,
        ManagerIsLoggedIn,
        ManagerIsLoginExpired,
        ManagerGetUserId,
        ManagerGetOAuth2AccessToken,
        ManagerRefreshOAuth2Token,
        ManagerLogout,
        ConfigurationCreate,
        ConfigurationDestroy,
        ConfigurationSetServer,
        ConfigurationSetConsumerKey,
        ConfigurationSetConsumerSecret,
        ConfigurationSetOAuth2ConsumerKey,
        ConfigurationSetOAuth2ConsumerSecret,
        TokenSpecCreate,
        TokenSpecDestroy,
        TokenCreate,
        TokenDestroy,
        TokenIsValid,
        TokenGetToken,
        UIInitializeWithTokenSpec,
        UIInitialize,
        UIIsInitialized,
        UIUninitialize,
        UIGetInstance,
        UILogin,
    };
}

QnSsoServicesInterface theInterface = FullInterface();
bool handsOutInterface = true;

// "WebServicesManager_GetInstance" -> "WebServicesManager::GetInstance"
std::string MemberName(const char* field) {
    std::string name = field;
    const std::size_t split = name.find('_');
    // A name without an underscore is returned unchanged.
    if (split != std::string::npos) name.replace(split, 1, "::");
    return name;
}

// Makes the name and the assignment from the same field, so the two cannot disagree and a misspelt
// field does not compile. The lambda captures nothing, which lets it convert to a plain function
// pointer.
#define TEV_DOUBLE_MEMBER(field)                                                         \
    {                                                                                    \
        MemberName(#field), [](QnSsoServicesInterface& table) { table.field = nullptr; } \
    }

// The list is built once, on the first call. A field added to the interface needs an entry here as
// well as in FullInterface, or RemoveMember will not find it.
const std::vector<std::pair<std::string, void (*)(QnSsoServicesInterface&)>>& MemberRemovers() {
    static const std::vector<std::pair<std::string, void (*)(QnSsoServicesInterface&)>> removers = {
        TEV_DOUBLE_MEMBER(WebServicesManager_GetInstance),
        TEV_DOUBLE_MEMBER(WebServicesManager_SetSupportFileSearchPaths),
        TEV_DOUBLE_MEMBER(WebServicesManager_SetConfiguration),
        TEV_DOUBLE_MEMBER(WebServicesManager_SetServer),
        TEV_DOUBLE_MEMBER(WebServicesManager_RestoreLogin),
        TEV_DOUBLE_MEMBER(WebServicesManager_IsLoggedIn),
        TEV_DOUBLE_MEMBER(WebServicesManager_IsLoginExpired),
        TEV_DOUBLE_MEMBER(WebServicesManager_GetUserId),
        TEV_DOUBLE_MEMBER(WebServicesManager_GetOAuth2AccessToken),
        TEV_DOUBLE_MEMBER(WebServicesManager_RefreshOAuth2Token),
        TEV_DOUBLE_MEMBER(WebServicesManager_Logout),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_Create),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_Destroy),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_SetServer),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_SetConsumerKey),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_SetConsumerSecret),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_SetOAuth2ConsumerKey),
        TEV_DOUBLE_MEMBER(WebServicesConfiguration_SetOAuth2ConsumerSecret),
        TEV_DOUBLE_MEMBER(OAuth2TokenSpec_Create),
        TEV_DOUBLE_MEMBER(OAuth2TokenSpec_Destroy),
        TEV_DOUBLE_MEMBER(OAuth2Token_Create),
        TEV_DOUBLE_MEMBER(OAuth2Token_Destroy),
        TEV_DOUBLE_MEMBER(OAuth2Token_IsValid),
        TEV_DOUBLE_MEMBER(OAuth2Token_GetToken),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_InitializeWithTokenSpec),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_Initialize),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_IsInitialized),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_Uninitialize),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_GetInstance),
        TEV_DOUBLE_MEMBER(WebServicesUIManager_Login),
    };
    return removers;
}

}  // namespace

extern "C" {

// The table is static, so the caller has nothing to free, and the pointer stays good across a
// Reset, which assigns to the same object.
QNSSO_EXPORT const QnSsoServicesInterface* QnSSOServices_GetInterface() {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return handsOutInterface ? &theInterface : nullptr;
}

QNSSO_EXPORT void TestSsoServices_Reset() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Besides dropping the answers, this clears the fault and the throw, brings both managers back
    // and restores the default token.
    state.script = Script();
    state.calls.clear();
    state.userInterfaceInitialized = false;
    // Numbering starts over, so the first configuration after a Reset is "configuration#1" again.
    state.configurations = state.specs = state.tokens = 0;
    // A spec handle from before the Reset is dangling from here on and must not be used or
    // destroyed.
    state.DeleteLiveSpecs();
    theInterface = FullInterface();
    handsOutInterface = true;
}

QNSSO_EXPORT void TestSsoServices_SetAnswers(const char* member, const std::int32_t* answers, std::int32_t count) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    Script& script = TheState().script;
    // Replaces an earlier list for the member. A count of zero or less stores an empty list, which
    // returns the member to its fallback answer.
    script.answers[member] = std::vector<std::int32_t>(answers, answers + std::max(count, 0));
    // Without this a new list would start where the old one stopped: after two answered calls, {1,
    // 0, 1} would begin at its third entry.
    script.answered[member] = 0;
}

QNSSO_EXPORT void TestSsoServices_SetUserId(const char16_t* userId) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    // The text is copied, so the caller may free or reuse its own string afterwards.
    TheState().script.userId = userId ? std::optional<std::u16string>(userId) : std::nullopt;
}

QNSSO_EXPORT void TestSsoServices_SetToken(const char16_t* token) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().script.token = token ? std::optional<std::u16string>(token) : std::nullopt;
}

QNSSO_EXPORT void TestSsoServices_SetFault(const char* member) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    // Null has to be turned into the empty string, since assigning a null pointer to a std::string
    // is undefined. A new name replaces the previous one.
    TheState().script.faultMember = member ? member : "";
}

QNSSO_EXPORT void TestSsoServices_SetThrow(const char* member) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().script.throwMember = member ? member : "";
}

QNSSO_EXPORT void TestSsoServices_RemoveMember(const char* member) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    for (const auto& [name, remove] : MemberRemovers()) {
        // A name that matches nothing leaves the table as it is. A removed entry stays null until
        // Reset rebuilds the table.
        if (name == member) remove(theInterface);
    }
}

QNSSO_EXPORT void TestSsoServices_SetInterfaceSize(std::uint32_t size) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    // A later call with a size other than 0 makes the entry point hand out the table again.
    handsOutInterface = size != 0;
    // Only the number changes: the function entries stay in place whatever size is claimed.
    theInterface.size = size;
}

QNSSO_EXPORT void TestSsoServices_SetInstances(bool manager, bool userInterface) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().script.managerPresent = manager;
    TheState().script.userInterfacePresent = userInterface;
}

QNSSO_EXPORT const char* TestSsoServices_Calls() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The text is rebuilt from the list each time, so calls recorded later do not alter text
    // already returned, but the next TestSsoServices_Calls does.
    state.callsText.clear();
    // The last line ends with a newline too; with no calls the result is an empty string, not
    // null.
    for (const std::string& call : state.calls) state.callsText += call + "\n";
    return state.callsText.c_str();
}

}  // extern "C"
