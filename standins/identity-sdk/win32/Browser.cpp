#include "Browser.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/TextConversion.h"

namespace standin {

namespace {

std::wstring Wide(const std::string& text) {
    const std::u16string wide = platform::ConvertUtf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// One argument as the C run-time's command-line splitting reads it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

class StartedProcess : public BrowserLaunch {
public:
    explicit StartedProcess(HANDLE process) : process_(process) {}
    ~StartedProcess() override { CloseHandle(process_); }

    // Wine gives a program it starts on the Unix side a handle that cannot be waited for: such a
    // program never counts as ended.
    bool Ended(int& status) override {
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        if (!GetExitCodeProcess(process_, &code)) return false;
        status = static_cast<int>(code);
        return true;
    }

private:
    HANDLE process_;
};

// The shell's URL handler gives no process to watch.
class ShellHandler : public BrowserLaunch {
public:
    bool Ended(int&) override { return false; }
};

}  // namespace

std::unique_ptr<BrowserLaunch> OpenBrowser(const std::vector<std::string>& command, const std::string& url,
                                           std::string& failure) {
    if (command.empty()) {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32) {
            failure = "the shell's URL handler failed with " + std::to_string(result);
            return nullptr;
        }
        return std::make_unique<ShellHandler>();
    }
    std::wstring line;
    for (const std::string& argument : BrowserArguments(command, url)) AppendQuoted(line, Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle of the host's, not even its console: the browser's messages stay out of the
    // host's output, and the host's console signals do not reach it.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process)) {
        failure = "\"" + command.front() + "\" could not be started (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    CloseHandle(process.hThread);
    return std::make_unique<StartedProcess>(process.hProcess);
}

}  // namespace standin
