// tevsdk-host: loads the wrapper library the way an SDK host does, sends one or more messages
// in order and prints each answer.
#include <rapidjson/document.h>

#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "Display.h"
#include "HostFiles.h"
#include "RequestData.h"
#include "StatusLine.h"
#include "TevSDKIdentityWrapper.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/TextConversion.h"

namespace {

constexpr int kExitSuccess = 0;
// Covers a missing answer as well as a code other than 0. Later messages are still sent.
constexpr int kExitFailureAnswer = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 3;

// The stream is the caller's choice: standard output when help was asked for, standard error after
// a usage error.
void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: tevsdk-host [--library PATH] MESSAGE [JSON] [MESSAGE [JSON]]...\n"
        "\n"
        "Loads the TevSDKIdentityWrapper library, hands it this program's logging function\n"
        "through \"logger_fn\", sends each MESSAGE in turn with its JSON data (default {}),\n"
        "prints each answer on standard output, frees it and at the end finalises the library.\n"
        "An argument that begins with { or [ is the JSON data of the message before it, for\n"
        "example: tevsdk-host Login '{\"idsdk\": true}' GetUserID '{\"idsdk\": true}'\n"
        "Log lines arrive on standard error as \"LEVEL message\", one line each; the logger's\n"
        "marker files in the temporary folder (tevdebug, tevdev) choose how much is logged.\n"
        "An answer's access tokens are shown by their length only, unless --show-tokens is given.\n"
        "A message's name or data may also come from a file, for what a command line cannot carry\n"
        "(large data, any bytes): --message-file PATH in place of MESSAGE, --data-file PATH in\n"
        "place of its JSON. The library reads a text up to its first zero byte. Data that is not\n"
        "JSON up to there is refused before anything is sent, unless --raw is given.\n"
        "On a terminal a line on standard error says what a request waits for. The first Ctrl-C\n"
        "cancels the waits of the identity SDK's requests (a \"Login\" with \"_cancel\"), prints\n"
        "the answer of the request in flight and ends with status 130; a second ends at once.\n"
        "\n"
        "Options:\n"
        "  --library PATH       the library to load (default: " TEV_WRAPPER_FILE_NAME
        " beside this program,\n"
        "                       else in the library folder of the installed tree)\n"
        "  --message-file PATH  send a message whose name is the file's content\n"
        "  --data-file PATH     the data of the message before it is the file's content\n"
        "  --show-requests      print each message and its data before its answer (\"> MESSAGE JSON\")\n"
        "  --show-tokens        print answers exactly as the library gives them, tokens included\n"
        "  --raw                send data as it is, JSON or not\n"
        "  --version            show this program's version\n"
        "  --help               show this text\n"
        "\n"
        "Exit status: 0 when every answer's \"_returnCode\" is 0, 1 for any other code or a\n"
        "missing answer, 2 for a usage error, a file that cannot be read, data that is not JSON\n"
        "or a library that cannot be loaded, 3 when the answers cannot be written, 130 after\n"
        "Ctrl-C.\n",
        out);
}

// The log callback and the interrupt callback carry no context argument, so they reach the status
// line through this pointer. It is set before the library is initialised and before interrupts are
// handled.
StatusLine* gStatus = nullptr;

// The library calls this through the address given in its configuration. A null message becomes an
// empty one, and the line goes through the status line so that the two do not overwrite each
// other.
void TEVSDK_CALL PrintLogLine(const char* message, int32_t level) {
    gStatus->WriteLine(std::string(TevSDK_LogLevelName(level)) + " " + OnOneLine(message ? message : "") + "\n");
}

// The first Ctrl-C: the identity SDK's waits end, so the request in flight answers. Once the
// messages are done the library is no longer called from here, so it can be finalised.
struct Interruption {
    // Both pointers are set before interrupts are handled and do not change afterwards, so they
    // are read without the mutex.
    PFN_ProcessMessage_TevSDKIdentityWrapper processMessage = nullptr;
    PFN_FreeMessage_TevSDKIdentityWrapper freeMessage = nullptr;
    // Guards the three flags below, which the main thread and the interrupt thread share.
    std::mutex mutex;
    // Signalled when the interrupt thread has made its last call into the library.
    std::condition_variable left;
    // Stays true once set: it stops the message loop and decides the exit status.
    bool asked = false;
    // True while the interrupt thread may be inside the library. The library must not be finalised
    // or unloaded until it is false again.
    bool cancelling = false;
    // Set once by the main thread. An interrupt that comes later is noted in asked but makes no
    // library call.
    bool closing = false;
};
Interruption gInterruption;

// Runs on the interrupt thread while the main thread may be blocked in processMessage. It
// announces itself through cancelling, sends the cancel message without holding the mutex, then
// tells CloseInterruption that it has left.
void CancelRequestsInFlight() {
    {
        std::lock_guard<std::mutex> lock(gInterruption.mutex);
        gInterruption.asked = true;
        // Checked under the same lock that sets cancelling, so either CloseInterruption sees the
        // cancellation and waits for it, or this thread sees closing and stays out of the library.
        if (gInterruption.closing) return;
        gInterruption.cancelling = true;
    }
    gStatus->WriteLine("tevsdk-host: cancelling (Ctrl-C again ends at once)\n");
    // The answer to the cancel message is not shown, but it still belongs to the library's
    // allocator and goes back through freeMessage.
    if (char* answer = gInterruption.processMessage("Login", "{\"idsdk\": true, \"_cancel\": true}"))
        gInterruption.freeMessage(answer);
    std::lock_guard<std::mutex> lock(gInterruption.mutex);
    gInterruption.cancelling = false;
    gInterruption.left.notify_all();
}

bool Interrupted() {
    std::lock_guard<std::mutex> lock(gInterruption.mutex);
    return gInterruption.asked;
}

// True when an interrupt came; from now on an interrupt sends nothing.
bool CloseInterruption() {
    std::unique_lock<std::mutex> lock(gInterruption.mutex);
    gInterruption.closing = true;
    // Closing is set before the wait, so no new cancellation can start once this one has left. The
    // wait releases the mutex, which the interrupt thread needs to clear cancelling.
    gInterruption.left.wait(lock, [] { return !gInterruption.cancelling; });
    return gInterruption.asked;
}

// What the status line says a request waits for.
std::string Awaited(const std::string& name, const RequestData& data) {
    // A "Login" whose "logged_in" member counts as false is described as a sign-out; without that
    // member it is a sign-in.
    if (name == "Login") return (data.signOut ? "the sign-out (" : "the sign-in (") + name + ")";
    if (name == "GetUserID" && data.accessToken) return "the token (" + name + ")";
    return "the answer (" + name + ")";
}

// Beside this program in a build tree and on Windows; an installed Linux tree keeps programs and
// libraries in folders of their own. When neither exists, the path beside this program, so
// that the error names it.
std::u16string DefaultLibraryPath() {
    const std::u16string fileName = platform::ConvertUtf8ToUtf16(TEV_WRAPPER_FILE_NAME);
    std::u16string folder = platform::HostExecutablePath();
    platform::RemoveLastElement(folder);
    const std::u16string beside = platform::AppendPathElement(folder, fileName);
    const std::u16string installedFolder = platform::ConvertUtf8ToUtf16(TEV_LIBDIR_FROM_BINDIR);
    // An empty installedFolder means there is no second place to look, so the path beside the
    // program is returned even if nothing is there.
    if (platform::PathExists(beside) || installedFolder.empty()) return beside;
    std::u16string installed = folder;
    // The installed folder is given relative to the program's folder. If the two cannot be joined,
    // the first path stands.
    if (!platform::AppendResolvingDots(installed, installedFolder)) return beside;
    installed = platform::AppendPathElement(installed, fileName);
    return platform::PathExists(installed) ? installed : beside;
}

// A relative path names a file below the current folder, on Windows too (where the loader would
// not take a relative path with the search flags the platform layer uses).
std::u16string BelowCurrentFolder(const std::u16string& path) {
    if (!platform::IsRelativePath(path)) return path;
    std::u16string full = platform::CurrentDirectory();
    // If the current folder is unknown or the join fails, the path goes on as given and loading
    // reports the problem.
    if (full.empty() || !platform::AppendResolvingDots(full, path)) return path;
    return full;
}

// JSON data, not a message name: the first character that is not white space opens an
// object or an array.
bool IsJsonData(const char* argument) {
    while (*argument == ' ' || *argument == '\t' || *argument == '\n' || *argument == '\r') ++argument;
    // White space alone reaches the terminating zero and is not JSON data, so it would be taken as
    // a message name.
    return *argument == '{' || *argument == '[';
}

// -1 when the answer is not an object with a numeric "_returnCode".
long long ReturnCodeOf(const char* answer) {
    rapidjson::Document document;
    document.Parse(answer);
    if (document.HasParseError() || !document.IsObject()) return -1;
    auto member = document.FindMember("_returnCode");
    // A code given as text, such as "0", is not a number and so counts as a failure.
    if (member == document.MemberEnd() || !member->value.IsNumber()) return -1;
    return static_cast<long long>(member->value.GetDouble());
}

}  // namespace

// Works in stages: collect messages from the arguments, check their data, load the library and
// find its functions, send the messages, then shut down. Nothing is loaded until the arguments and
// data have passed, so the early returns have nothing to release.
int main(int argc, char** argv) {
    std::u16string libraryPath;
    bool showRequests = false;
    bool showTokens = false;
    bool raw = false;
    // Each message with its data, in the order given.
    std::vector<std::pair<std::string, std::optional<std::string>>> messages;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            PrintUsage(stdout);
            return kExitSuccess;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::puts("tevsdk-host " TEV_VERSION);
            return kExitSuccess;
        }
        if (std::strcmp(argument, "--library") == 0) {
            // Steps onto the option's value, so the loop does not read the path as a message.
            if (++i >= argc) {
                std::fputs("tevsdk-host: --library needs a path\n", stderr);
                return kExitUsage;
            }
            libraryPath = BelowCurrentFolder(platform::ConvertUtf8ToUtf16(argv[i]));
        } else if (std::strcmp(argument, "--message-file") == 0 || std::strcmp(argument, "--data-file") == 0) {
            // The two options first differ at the third character: 'd' in "--data-file", 'm' in
            // "--message-file".
            const bool isData = argument[2] == 'd';
            if (++i >= argc) {
                std::fprintf(stderr, "tevsdk-host: %s needs a path\n", argument);
                return kExitUsage;
            }
            // Data attaches to the latest message, and only once. A second piece of data for the
            // same message is refused, not merged.
            if (isData && (messages.empty() || messages.back().second)) {
                std::fprintf(stderr, "tevsdk-host: --data-file without a message before it: %s\n", argv[i]);
                PrintUsage(stderr);
                return kExitUsage;
            }
            std::string reason;
            std::optional<std::string> content = ReadWholeFile(argv[i], reason);
            if (!content) {
                std::fprintf(stderr, "tevsdk-host: cannot read %s: %s\n", argv[i], reason.c_str());
                return kExitUsage;
            }
            if (isData)
                messages.back().second = std::move(*content);
            else
                messages.emplace_back(std::move(*content), std::nullopt);
        } else if (std::strcmp(argument, "--show-requests") == 0) {
            showRequests = true;
        } else if (std::strcmp(argument, "--show-tokens") == 0) {
            showTokens = true;
        } else if (std::strcmp(argument, "--raw") == 0) {
            raw = true;
        } else if (argument[0] == '-' && argument[1] == '-') {
            // Only two dashes mark an option. Apart from "-h", an argument such as "-x" falls
            // through and becomes a message name.
            std::fprintf(stderr, "tevsdk-host: unknown option %s\n", argument);
            PrintUsage(stderr);
            return kExitUsage;
        } else if (IsJsonData(argument)) {
            if (messages.empty() || messages.back().second) {
                std::fprintf(stderr, "tevsdk-host: JSON data without a message before it: %s\n", argument);
                PrintUsage(stderr);
                return kExitUsage;
            }
            messages.back().second = argument;
        } else {
            // The data stays unset here, which lets a following argument supply it. If none does,
            // "{}" is sent.
            messages.emplace_back(argument, std::nullopt);
        }
    }
    if (messages.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    // Each request's data is read before anything is sent, so that a typo sends nothing.
    std::vector<RequestData> requests;
    for (const auto& [name, data] : messages) {
        // Added before the check, so requests[i] describes messages[i] even when --raw lets
        // unreadable data through. Such an entry has all its flags false.
        requests.push_back(ReadRequestData(data ? *data : "{}"));
        if (requests.back().syntaxError.empty() || raw) continue;
        std::fprintf(stderr, "tevsdk-host: the data of %s is not JSON (%s); --raw sends it as it is\n", name.c_str(),
                     requests.back().syntaxError.c_str());
        return kExitUsage;
    }
    if (libraryPath.empty()) libraryPath = DefaultLibraryPath();

    // UTF-8 copy for the error messages; loading uses the UTF-16 path.
    const std::string pathText = platform::ConvertUtf16ToUtf8(libraryPath);
    std::string reason;
    platform::ModuleHandle library = platform::LoadModule(libraryPath, &reason);
    if (!library) {
        std::fprintf(stderr, "tevsdk-host: cannot load %s: %s\n", pathText.c_str(), reason.c_str());
        return kExitUsage;
    }
    auto initialize = reinterpret_cast<PFN_InitializeEx_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "InitializeEx_TevSDKIdentityWrapper"));
    auto finalize = reinterpret_cast<PFN_Finalize_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "Finalize_TevSDKIdentityWrapper"));
    auto processMessage = reinterpret_cast<PFN_ProcessMessage_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "ProcessMessage_TevSDKIdentityWrapper"));
    auto freeMessage = reinterpret_cast<PFN_FreeMessage_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "FreeMessage_TevSDKIdentityWrapper"));
    // All four functions are needed, so a library with only some of them is unloaded before any is
    // called.
    if (!initialize || !finalize || !processMessage || !freeMessage) {
        std::fprintf(stderr, "tevsdk-host: cannot load %s: it lacks the TevSDKIdentityWrapper exports\n",
                     pathText.c_str());
        platform::UnloadModule(library);
        return kExitUsage;
    }

    // Static: an interrupt may still write through it while the program ends.
    static StatusLine status(stderr, IsTerminal(stderr));
    // Set before initialize, which may already log through PrintLogLine.
    gStatus = &status;
    // With a 64-bit address the text takes 17 characters before the digits, 16 digits, 2 after
    // them and the terminator: 36 in all.
    char configuration[64];
    std::snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%" PRIxPTR "\"}",
                  reinterpret_cast<std::uintptr_t>(&PrintLogLine));
    initialize(configuration);
    gInterruption.processMessage = processMessage;
    gInterruption.freeMessage = freeMessage;
    // Comes last, because the callback uses gStatus and both function pointers as soon as an
    // interrupt arrives.
    HandleInterrupts(&CancelRequestsInFlight);

    int exitStatus = kExitSuccess;
    std::string writeFailure;
    // Stops before the next message after a failed write or an interrupt. A request already in
    // flight still gets its answer printed.
    for (std::size_t i = 0; i < messages.size() && writeFailure.empty() && !Interrupted(); ++i) {
        const char* message = messages[i].first.c_str();
        const char* sent = messages[i].second ? messages[i].second->c_str() : "{}";
        if (showRequests &&
            !WriteToStandardOutput("> " + messages[i].first + " " + (showTokens ? sent : WithTokensHidden(sent)) + "\n",
                                   writeFailure))
            break;
        // The hint depends on the data: the cancel message is for identity SDK requests, so for
        // others it promises only that a second Ctrl-C ends the program.
        status.Begin(Awaited(messages[i].first, requests[i]),
                     requests[i].identitySdk ? "; Ctrl-C cancels" : "; Ctrl-C twice ends it");
        char* answer = processMessage(message, sent);
        // Erases the status before the answer is printed, as both streams may share one terminal.
        status.End();
        if (!answer) {
            status.WriteLine("tevsdk-host: no answer to " + messages[i].first + "\n");
            exitStatus = kExitFailureAnswer;
            continue;
        }
        // Copied, because the answer is freed before the text is written.
        const std::string shown = showTokens ? std::string(answer) : WithTokensHidden(answer);
        // Reads the answer itself, not the text shown. A failure is kept: codes 0, 5, 0 end with
        // status 1.
        if (ReturnCodeOf(answer) != 0) exitStatus = kExitFailureAnswer;
        freeMessage(answer);
        // A failure fills writeFailure, which ends the loop at its next test.
        WriteToStandardOutput(shown + "\n", writeFailure);
    }
    // Must come before finalize, since it waits until the interrupt thread is out of the library.
    // An interrupt replaces the status of the answers.
    if (CloseInterruption()) exitStatus = kExitInterrupted;
    finalize();
    platform::UnloadModule(library);
    // Checked last, so a failed write decides the exit status even after an interrupt.
    if (!writeFailure.empty()) {
        std::fprintf(stderr, "tevsdk-host: cannot write to standard output: %s\n", writeFailure.c_str());
        return kExitOutputFailed;
    }
    return exitStatus;
}
