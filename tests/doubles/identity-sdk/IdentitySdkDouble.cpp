// A scriptable identity SDK for the binding's tests: the thirteen exports, and a control
// export through which a test scripts the answers and reads every call made, with its
// arguments, in order. Built twice: complete, and (TEV_IDSDK_DOUBLE_PARTIAL) without
// idsdk_set_product_release_id, idsdk_set_server and idsdk_get_token.
//
// const char* idsdk_double_control(const char* command) takes a JSON object and answers
// with JSON text that stays valid until the next control call. Members, all optional:
//   "reset": true                  forget every script, every call and all state
//   "fail": {"idsdk_x": code,...}  that function returns code (0 included) from now on;
//                                  idsdk_get_boolean answers false, idsdk_create_product_config null
//   "null_config_call": n          the n-th idsdk_create_product_config returns null (0: none)
//   "signed_in": bool              whether someone is signed in now (default false)
//   "user_id": text, "token": text what idsdk_get_user_info and idsdk_get_token write
//   "token_after_polls": n         idsdk_get_token answers 1005 (not ready) until its n-th call
//                                  since the last script; -1 never (default 1: at once)
//   "sign_in_after_polls": n       after idsdk_login (or idsdk_logout), the n-th idsdk_get_boolean(2)
//   "sign_out_after_polls": n      sees the change; -1 never (default 1)
//   "fill_buffers": true           fill every buffer to its last byte, with no terminating zero;
//                                  otherwise a text that does not fit with its zero answers 1003
//   "true_byte": n                 the byte idsdk_get_boolean answers for true (default 1)
//   "refuse_uninitialised": bool   calls made while not initialised answer 1001 (false, null)
//   "change_fails": {"code": n, "after_ms": ms}
//                                  the next sign-in or sign-out never completes: from ms after
//                                  it starts, idsdk_get_user_info and idsdk_get_token answer n
//   "delay": {"idsdk_x": ms,...}   that function takes so long before it returns
//   "fault_in": "idsdk_x"          that function dereferences null
//   "calls": true                  answer the calls so far: [["idsdk_init"], ["idsdk_set_server", "1"], ...]
// Configuration handles are recorded as "config#n" in the order of creation.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The interface declares idsdk_get_boolean as returning bool; this double answers any byte,
// as an SDK built with another compiler may, so the declaration is set aside.
#define idsdk_get_boolean idsdk_get_boolean_as_declared
#include "IdentitySdkInterface.h"
#undef idsdk_get_boolean

namespace {

constexpr std::int32_t kNotInitialised = 1001;
constexpr std::int32_t kBufferTooSmall = 1003;
constexpr std::int32_t kNotReady = 1005;
using Clock = std::chrono::steady_clock;

struct ProductConfig {
    int number;
};

struct Double {
    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;
    std::map<std::string, std::int32_t> failures;
    std::map<std::string, int> delays;
    std::vector<std::unique_ptr<ProductConfig>> configs;
    std::string faultIn;
    std::string userId = "double-user";
    std::string token = "double-token";
    std::string reply;
    int initCount = 0;
    int nullConfigCall = 0;
    int tokenAfterPolls = 1;
    int tokenPolls = 0;
    int signInAfterPolls = 1;
    int signOutAfterPolls = 1;
    // A sign-in or sign-out under way, and the state queries it has seen.
    bool changePending = false;
    int changePolls = 0;
    bool signedIn = false;
    bool fillBuffers = false;
    std::uint8_t trueByte = 1;
    bool refuseUninitialised = false;
    // A scripted failure of the next change, and once it is under way, when it fails.
    std::int32_t changeFailure = 0;
    int changeFailsAfterMs = 0;
    bool failingChange = false;
    Clock::time_point changeFailsAt;
    std::int32_t failure = 0;  // what the user and token queries answer once the change failed

    void Reset() {
        calls.clear();
        failures.clear();
        delays.clear();
        configs.clear();
        faultIn.clear();
        userId = "double-user";
        token = "double-token";
        initCount = nullConfigCall = tokenPolls = changePolls = 0;
        tokenAfterPolls = signInAfterPolls = signOutAfterPolls = 1;
        changePending = signedIn = fillBuffers = refuseUninitialised = failingChange = false;
        trueByte = 1;
        changeFailure = failure = changeFailsAfterMs = 0;
    }

    bool Refuses() const { return refuseUninitialised && initCount == 0; }

    // A change scripted to fail has failed once its moment has come.
    void AdvanceFailingChange() {
        if (failingChange && Clock::now() >= changeFailsAt) {
            failingChange = false;
            failure = changeFailure;
        }
    }

    // A sign-in or sign-out starts: it completes after its polls, or fails as scripted.
    void StartChange() {
        failure = 0;
        if (changeFailure != 0) {
            failingChange = true;
            changeFailsAt = Clock::now() + std::chrono::milliseconds(changeFailsAfterMs);
            changePending = false;
        } else {
            changePending = true;
            changePolls = 0;
        }
    }
};

Double& State() {
    static Double state;
    return state;
}

// Records the call; true when the script says the call fails, with its code.
bool Record(Double& state, std::vector<std::string> call, std::int32_t& failure) {
    const std::string name = call.front();
    state.calls.push_back(std::move(call));
    auto found = state.failures.find(name);
    if (found == state.failures.end()) return false;
    failure = found->second;
    return true;
}

// Outside the lock: a fault leaves by a long jump and would keep it locked. Out of the
// sanitizers' sight, whose null check would stop the program before the fault.
__attribute__((no_sanitize("address", "thread", "undefined"))) void FaultIfScripted(const char* name) {
    bool fault = false;
    int delay = 0;
    {
        std::lock_guard guard(State().mutex);
        fault = State().faultIn == name;
        auto found = State().delays.find(name);
        if (found != State().delays.end()) delay = found->second;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (fault) {
        volatile int* volatile nothing = nullptr;
        *nothing = 1;
    }
}

std::string HandleName(Double& state, void* config) {
    for (const auto& owned : state.configs)
        if (owned.get() == config) return "config#" + std::to_string(owned->number);
    return config ? "config#unknown" : "null";
}

std::string Text(const char* text) { return text ? std::string(text) : std::string("<null>"); }

// Writes the text NUL-terminated when it fits, else answers 1003 and writes nothing; with
// fill_buffers the text is repeated up to the last byte and no zero follows.
std::int32_t WriteText(const Double& state, const IdsdkBufferRecord& buffer, const std::string& text) {
    if (!buffer.data || buffer.size <= 0) return 1002;
    const auto size = static_cast<std::size_t>(buffer.size);
    if (state.fillBuffers) {
        for (std::size_t i = 0; i < size; ++i) buffer.data[i] = text.empty() ? 'x' : text[i % text.size()];
        return kIdsdkSuccess;
    }
    if (text.size() + 1 > size) return kBufferTooSmall;
    std::memcpy(buffer.data, text.data(), text.size());
    buffer.data[text.size()] = '\0';
    return kIdsdkSuccess;
}

// Records the call that describe() gives and returns its scripted code. The call is made in
// here and the fault comes after it is stored: a fault leaves by a long jump, which would leave
// texts a caller made behind, never freed.
template <typename Describe>
std::int32_t CodeCall(const char* name, const Describe& describe) {
    std::int32_t code = kIdsdkSuccess;
    {
        std::vector<std::string> call = describe();
        std::lock_guard guard(State().mutex);
        Record(State(), std::move(call), code);
    }
    FaultIfScripted(name);
    return code;
}

std::int32_t CodeCall(const char* name) {
    return CodeCall(name, [name] { return std::vector<std::string>{name}; });
}

// A call on a configuration handle with a text.
std::int32_t ConfigTextCall(const char* name, void* config, const char* text) {
    return CodeCall(name, [&] {
        std::lock_guard guard(State().mutex);
        return std::vector<std::string>{name, HandleName(State(), config), Text(text)};
    });
}

void ApplyScript(Double& state, const rapidjson::Value& command) {
    if (command.HasMember("reset") && command["reset"].IsTrue()) state.Reset();
    auto integer = [&](const char* name, int& target) {
        if (command.HasMember(name) && command[name].IsInt()) target = command[name].GetInt();
    };
    auto text = [&](const char* name, std::string& target) {
        if (command.HasMember(name) && command[name].IsString()) target = command[name].GetString();
    };
    integer("null_config_call", state.nullConfigCall);
    if (command.HasMember("token_after_polls") && command["token_after_polls"].IsInt()) {
        state.tokenAfterPolls = command["token_after_polls"].GetInt();
        state.tokenPolls = 0;
    }
    integer("sign_in_after_polls", state.signInAfterPolls);
    integer("sign_out_after_polls", state.signOutAfterPolls);
    text("user_id", state.userId);
    text("token", state.token);
    text("fault_in", state.faultIn);
    if (command.HasMember("signed_in") && command["signed_in"].IsBool()) {
        state.signedIn = command["signed_in"].GetBool();
        state.changePending = state.failingChange = false;
        state.failure = 0;
    }
    if (command.HasMember("fill_buffers") && command["fill_buffers"].IsBool())
        state.fillBuffers = command["fill_buffers"].GetBool();
    if (command.HasMember("true_byte") && command["true_byte"].IsUint() && command["true_byte"].GetUint() <= 255)
        state.trueByte = static_cast<std::uint8_t>(command["true_byte"].GetUint());
    if (command.HasMember("refuse_uninitialised") && command["refuse_uninitialised"].IsBool())
        state.refuseUninitialised = command["refuse_uninitialised"].GetBool();
    if (command.HasMember("change_fails") && command["change_fails"].IsObject()) {
        const auto& failing = command["change_fails"];
        if (failing.HasMember("code") && failing["code"].IsInt()) state.changeFailure = failing["code"].GetInt();
        if (failing.HasMember("after_ms") && failing["after_ms"].IsInt())
            state.changeFailsAfterMs = failing["after_ms"].GetInt();
    }
    if (command.HasMember("fail") && command["fail"].IsObject())
        for (const auto& member : command["fail"].GetObject())
            if (member.value.IsInt()) state.failures[member.name.GetString()] = member.value.GetInt();
    if (command.HasMember("delay") && command["delay"].IsObject())
        for (const auto& member : command["delay"].GetObject())
            if (member.value.IsInt()) state.delays[member.name.GetString()] = member.value.GetInt();
}

std::string CallsAsJson(const Double& state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& call : state.calls) {
        writer.StartArray();
        for (const auto& part : call) writer.String(part.c_str(), static_cast<rapidjson::SizeType>(part.size()));
        writer.EndArray();
    }
    writer.EndArray();
    return buffer.GetString();
}

}  // namespace

extern "C" {

IDSDK_EXPORT const char* idsdk_double_control(const char* command) {
    Double& state = State();
    std::lock_guard guard(state.mutex);
    rapidjson::Document document;
    document.Parse(command ? command : "");
    if (document.HasParseError() || !document.IsObject()) {
        state.reply = "{\"error\": \"the command is no JSON object\"}";
        return state.reply.c_str();
    }
    ApplyScript(state, document);
    state.reply = document.HasMember("calls") ? CallsAsJson(state) : std::string("{}");
    return state.reply.c_str();
}

IDSDK_EXPORT std::int32_t idsdk_init() {
    std::int32_t code = CodeCall("idsdk_init");
    std::lock_guard guard(State().mutex);
    if (code == kIdsdkSuccess) ++State().initCount;
    return code;
}

IDSDK_EXPORT std::int32_t idsdk_deinit() {
    std::int32_t code = CodeCall("idsdk_deinit");
    std::lock_guard guard(State().mutex);
    if (State().initCount > 0) --State().initCount;
    return code;
}

IDSDK_EXPORT std::uint8_t idsdk_get_boolean(std::int32_t key) {
    std::uint8_t answer = 0;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        std::int32_t failure = 0;
        if (!Record(state, {"idsdk_get_boolean", std::to_string(key)}, failure) && !state.Refuses()) {
            bool yes = false;
            if (key == kIdsdkBooleanInitialized) {
                yes = state.initCount > 0;
            } else if (key == kIdsdkBooleanSignedIn) {
                state.AdvanceFailingChange();
                if (state.changePending) {
                    const int after = state.signedIn ? state.signOutAfterPolls : state.signInAfterPolls;
                    if (after >= 0 && ++state.changePolls >= after) {
                        state.signedIn = !state.signedIn;
                        state.changePending = false;
                    }
                }
                yes = state.signedIn;
            }
            answer = yes ? state.trueByte : 0;
        }
    }
    FaultIfScripted("idsdk_get_boolean");
    return answer;
}

IDSDK_EXPORT void* idsdk_create_product_config(const char* clientId, const char* scope) {
    void* handle = nullptr;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        std::int32_t failure = 0;
        const bool fails =
            Record(state, {"idsdk_create_product_config", Text(clientId), Text(scope)}, failure) || state.Refuses();
        const int number = static_cast<int>(state.configs.size()) + 1;
        if (!fails && number != state.nullConfigCall) {
            state.configs.push_back(std::make_unique<ProductConfig>(ProductConfig{number}));
            handle = state.configs.back().get();
        } else if (!fails) {
            // Counted, so that the next call is the next number.
            state.configs.push_back(std::make_unique<ProductConfig>(ProductConfig{number}));
        }
    }
    FaultIfScripted("idsdk_create_product_config");
    return handle;
}

IDSDK_EXPORT std::int32_t idsdk_set_product_line_name(void* config, const char* text) {
    return ConfigTextCall("idsdk_set_product_line_name", config, text);
}

#if !TEV_IDSDK_DOUBLE_PARTIAL
IDSDK_EXPORT std::int32_t idsdk_set_product_release_id(void* config, const char* text) {
    return ConfigTextCall("idsdk_set_product_release_id", config, text);
}
#endif

IDSDK_EXPORT std::int32_t idsdk_set_product_build_id(void* config, const char* text) {
    return ConfigTextCall("idsdk_set_product_build_id", config, text);
}

IDSDK_EXPORT std::int32_t idsdk_set_product_config(std::int32_t flag, void* config) {
    return CodeCall("idsdk_set_product_config", [&] {
        std::lock_guard guard(State().mutex);
        return std::vector<std::string>{"idsdk_set_product_config", std::to_string(flag), HandleName(State(), config)};
    });
}

#if !TEV_IDSDK_DOUBLE_PARTIAL
IDSDK_EXPORT std::int32_t idsdk_set_server(std::int32_t server) {
    return CodeCall("idsdk_set_server", [&] {
        return std::vector<std::string>{"idsdk_set_server", std::to_string(server)};
    });
}
#endif

IDSDK_EXPORT std::int32_t idsdk_get_user_info(IdsdkUserInfoRecord* info) {
    std::int32_t code = kIdsdkSuccess;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        std::string shape = "null";
        if (info) {
            // What the caller handed over: the buffer's size, and whether the rest is zero.
            const bool restZero =
                std::all_of(std::begin(info->head), std::end(info->head), [](auto b) { return !b; }) &&
                std::all_of(std::begin(info->tail), std::end(info->tail), [](auto b) { return !b; }) &&
                info->userId.reserved == 0;
            shape = "size=" + std::to_string(info->userId.size) + (restZero ? " zeroed" : " not-zeroed");
        }
        if (!Record(state, {"idsdk_get_user_info", shape}, code)) {
            state.AdvanceFailingChange();
            if (state.Refuses())
                code = kNotInitialised;
            else if (!info)
                code = 1002;
            else if (state.failure != 0)
                code = state.failure;
            else if (!state.signedIn)
                code = 1004;
            else
                code = WriteText(state, info->userId, state.userId);
        }
    }
    FaultIfScripted("idsdk_get_user_info");
    return code;
}

#if !TEV_IDSDK_DOUBLE_PARTIAL
IDSDK_EXPORT std::int32_t idsdk_get_token(IdsdkBufferRecord* token) {
    std::int32_t code = kIdsdkSuccess;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        const std::string shape = token ? "size=" + std::to_string(token->size) : std::string("null");
        if (!Record(state, {"idsdk_get_token", shape}, code)) {
            ++state.tokenPolls;
            state.AdvanceFailingChange();
            if (state.Refuses())
                code = kNotInitialised;
            else if (!token)
                code = 1002;
            else if (state.failure != 0)
                code = state.failure;
            else if (state.tokenAfterPolls < 0 || state.tokenPolls < state.tokenAfterPolls)
                code = kNotReady;
            else
                code = WriteText(state, *token, state.token);
        }
    }
    FaultIfScripted("idsdk_get_token");
    return code;
}
#endif

IDSDK_EXPORT std::int32_t idsdk_login() {
    std::int32_t code = kIdsdkSuccess;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        if (!Record(state, {"idsdk_login"}, code)) {
            if (state.Refuses())
                code = kNotInitialised;
            else if (!state.signedIn)
                state.StartChange();
        }
    }
    FaultIfScripted("idsdk_login");
    return code;
}

IDSDK_EXPORT std::int32_t idsdk_logout(std::int32_t flags) {
    std::int32_t code = kIdsdkSuccess;
    {
        Double& state = State();
        std::lock_guard guard(state.mutex);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(flags));
        if (!Record(state, {"idsdk_logout", hex}, code)) {
            if (state.Refuses())
                code = kNotInitialised;
            else if (state.signedIn)
                state.StartChange();
        }
    }
    FaultIfScripted("idsdk_logout");
    return code;
}

}  // extern "C"
