// tevsdk-host: loads the wrapper library the way an SDK host does, sends one or more messages
// in order and prints each answer.
#include <rapidjson/document.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Display.h"
#include "TevSDKIdentityWrapper.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/TextConversion.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailureAnswer = 1;
constexpr int kExitUsage = 2;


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
        "place of its JSON. The file's bytes are sent as they are; the library reads a text up to\n"
        "its first zero byte.\n"
        "\n"
        "Options:\n"
        "  --library PATH       the library to load (default: " TEV_WRAPPER_FILE_NAME
        " beside this program,\n"
        "                       else in the library folder of the installed tree)\n"
        "  --message-file PATH  send a message whose name is the file's content\n"
        "  --data-file PATH     the data of the message before it is the file's content\n"
        "  --show-requests      print each message and its data before its answer (\"> MESSAGE JSON\")\n"
        "  --show-tokens        print answers exactly as the library gives them, tokens included\n"
        "  --version            show this program's version\n"
        "  --help               show this text\n"
        "\n"
        "Exit status: 0 when every answer's \"_returnCode\" is 0, 1 for any other code or a\n"
        "missing answer, 2 for a usage error or a library that cannot be loaded.\n",
        out);
}

void TEVSDK_CALL PrintLogLine(const char* message, int32_t level) {
    const std::string text = OnOneLine(message ? message : "");
    std::fprintf(stderr, "%s %s\n", TevSDK_LogLevelName(level), text.c_str());
    std::fflush(stderr);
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
    if (platform::PathExists(beside) || installedFolder.empty()) return beside;
    std::u16string installed = folder;
    if (!platform::AppendResolvingDots(installed, installedFolder)) return beside;
    installed = platform::AppendPathElement(installed, fileName);
    return platform::PathExists(installed) ? installed : beside;
}

// JSON data, not a message name: the first character that is not white space opens an
// object or an array.
bool IsJsonData(const char* argument) {
    while (*argument == ' ' || *argument == '\t' || *argument == '\n' || *argument == '\r') ++argument;
    return *argument == '{' || *argument == '[';
}

// The file's bytes, or none when it cannot be read.
std::optional<std::string> ReadWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return content;
}

// -1 when the answer is not an object with a numeric "_returnCode".
long long ReturnCodeOf(const char* answer) {
    rapidjson::Document document;
    document.Parse(answer);
    if (document.HasParseError() || !document.IsObject()) return -1;
    auto member = document.FindMember("_returnCode");
    if (member == document.MemberEnd() || !member->value.IsNumber()) return -1;
    return static_cast<long long>(member->value.GetDouble());
}

}  // namespace

int main(int argc, char** argv) {
    std::u16string libraryPath;
    bool showRequests = false;
    bool showTokens = false;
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
            if (++i >= argc) {
                std::fputs("tevsdk-host: --library needs a path\n", stderr);
                return kExitUsage;
            }
            libraryPath = platform::ConvertUtf8ToUtf16(argv[i]);
        } else if (std::strcmp(argument, "--message-file") == 0 || std::strcmp(argument, "--data-file") == 0) {
            const bool isData = argument[2] == 'd';
            if (++i >= argc) {
                std::fprintf(stderr, "tevsdk-host: %s needs a path\n", argument);
                return kExitUsage;
            }
            if (isData && (messages.empty() || messages.back().second)) {
                std::fprintf(stderr, "tevsdk-host: --data-file without a message before it: %s\n", argv[i]);
                PrintUsage(stderr);
                return kExitUsage;
            }
            std::optional<std::string> content = ReadWholeFile(argv[i]);
            if (!content) {
                std::fprintf(stderr, "tevsdk-host: cannot read %s\n", argv[i]);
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
        } else if (argument[0] == '-' && argument[1] == '-') {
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
            messages.emplace_back(argument, std::nullopt);
        }
    }
    if (messages.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (libraryPath.empty()) libraryPath = DefaultLibraryPath();

    const std::string pathText = platform::ConvertUtf16ToUtf8(libraryPath);
    std::string reason;
    platform::ModuleHandle library = platform::LoadModule(libraryPath, &reason);
    if (!library) {
        std::fprintf(stderr, "tevsdk-host: cannot load %s: %s\n", pathText.c_str(), reason.c_str());
        return kExitUsage;
    }
    auto initialize = reinterpret_cast<PFN_InitializeEx_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "InitializeEx_TevSDKIdentityWrapper"));
    auto finalize =
        reinterpret_cast<PFN_Finalize_TevSDKIdentityWrapper>(platform::FindModuleSymbol(library, "Finalize_TevSDKIdentityWrapper"));
    auto processMessage = reinterpret_cast<PFN_ProcessMessage_TevSDKIdentityWrapper>(
        platform::FindModuleSymbol(library, "ProcessMessage_TevSDKIdentityWrapper"));
    auto freeMessage =
        reinterpret_cast<PFN_FreeMessage_TevSDKIdentityWrapper>(platform::FindModuleSymbol(library, "FreeMessage_TevSDKIdentityWrapper"));
    if (!initialize || !finalize || !processMessage || !freeMessage) {
        std::fprintf(stderr, "tevsdk-host: cannot load %s: it lacks the TevSDKIdentityWrapper exports\n",
                     pathText.c_str());
        platform::UnloadModule(library);
        return kExitUsage;
    }

    char configuration[64];
    std::snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%" PRIxPTR "\"}",
                  reinterpret_cast<std::uintptr_t>(&PrintLogLine));
    initialize(configuration);

    int status = kExitSuccess;
    for (const auto& [name, data] : messages) {
        const char* message = name.c_str();
        const char* sent = data ? data->c_str() : "{}";
        if (showRequests) {
            std::printf("> %s %s\n", message, showTokens ? sent : WithTokensHidden(sent).c_str());
            std::fflush(stdout);
        }
        if (char* answer = processMessage(message, sent)) {
            std::fputs(showTokens ? answer : WithTokensHidden(answer).c_str(), stdout);
            std::fputs("\n", stdout);
            std::fflush(stdout);
            if (ReturnCodeOf(answer) != 0) status = kExitFailureAnswer;
            freeMessage(answer);
        } else {
            std::fprintf(stderr, "tevsdk-host: no answer to %s\n", message);
            status = kExitFailureAnswer;
        }
    }
    finalize();
    platform::UnloadModule(library);
    return status;
}
