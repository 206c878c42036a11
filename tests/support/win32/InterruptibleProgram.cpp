/*
 * Runs a program in a console of its own, with output and errors sent to files, so that a test can
 * send it Ctrl-C and wait for its exit status. The constructor starts it, and Interrupt and Wait
 * use the process handle that stays open until the destructor. TerminalSession only carries a
 * failure text, and its operations do nothing or report failure.
 */
#include "support/InterruptibleProgram.h"

#include <windows.h>

#include "support/win32/CommandLine.h"

namespace testing_support {

namespace {

HANDLE InheritableFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Defined here because it holds a Windows type; the destructor must also stay in this file, since
// unique_ptr needs the complete type to delete it.
struct InterruptibleProgram::Process {
    PROCESS_INFORMATION information{};
    // The handles in information are valid only when this is true.
    bool started = false;
};

// A console of the program's own: a console control event can only reach a process through the
// console it is attached to, and this one holds the program alone.
InterruptibleProgram::InterruptibleProgram(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const std::filesystem::path& outputFolder)
    : process_(std::make_unique<Process>()),
      outputPath_(outputFolder / "stdout.txt"),
      errorsPath_(outputFolder / "stderr.txt") {
    const HANDLE output = InheritableFile(outputPath_);
    const HANDLE errors = InheritableFile(errorsPath_);
    if (output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        // The program gets no standard input.
        startup.hStdInput = nullptr;
        startup.hStdOutput = output;
        startup.hStdError = errors;
        std::wstring line = QuotedCommandLine(program, arguments);
        process_->started = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                                           CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process_->information);
    }
    // The child has its own inherited copies, so these are closed whether or not it started.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
}

InterruptibleProgram::~InterruptibleProgram() {
    // Without a started program there are no handles to close.
    if (!process_->started) return;
    // A program still running is ended here, so none outlives its test; one that has finished is
    // left alone.
    if (WaitForSingleObject(process_->information.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process_->information.hProcess, 1);
    CloseHandle(process_->information.hThread);
    CloseHandle(process_->information.hProcess);
}

bool InterruptibleProgram::Started() const { return process_->started; }

// Ctrl-C as the program's console delivers it; this process joins that console for the moment
// and ignores the event itself.
bool InterruptibleProgram::Interrupt() {
    if (!Started()) return false;
    // A process can be attached to one console at a time, so AttachConsole would fail without
    // this. The earlier console is not joined again afterwards.
    FreeConsole();
    if (!AttachConsole(process_->information.dwProcessId)) return false;
    // Must come before the event is sent: this process is on the same console by then and would be
    // ended by its own Ctrl-C.
    SetConsoleCtrlHandler(nullptr, TRUE);
    // Group 0 means all processes on the shared console. True says only that the event was sent,
    // not that the program reacted.
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    FreeConsole();
    return sent;
}

// Waits without limit, so a program that ignores the interrupt blocks the caller. Gives -1 if it
// never started or its status cannot be read.
int InterruptibleProgram::Wait() {
    if (!Started()) return -1;
    WaitForSingleObject(process_->information.hProcess, INFINITE);
    DWORD status = 0;
    return GetExitCodeProcess(process_->information.hProcess, &status) ? static_cast<int>(status) : -1;
}

TerminalSession::TerminalSession(const std::filesystem::path&, const std::vector<std::string>&)
    : failure_("Windows offers a test no pseudo-terminal (a console cannot be read back from here)") {}
TerminalSession::~TerminalSession() = default;
// Returns at once, without using up the time allowed.
bool TerminalSession::ReadUntil(const std::string&, std::chrono::milliseconds) { return false; }
void TerminalSession::Type(const std::string&) {}
int TerminalSession::Wait() { return -1; }

}  // namespace testing_support
