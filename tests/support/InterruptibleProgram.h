#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A program running in the background, with its standard output and error in files of the
// folder, that a test interrupts as a person's Ctrl-C would: SIGINT off Windows; on Windows a
// console control event in a console of the program's own.
class InterruptibleProgram {
public:
    InterruptibleProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& outputFolder);
    ~InterruptibleProgram();  // ends the program if it still runs
    InterruptibleProgram(const InterruptibleProgram&) = delete;
    InterruptibleProgram& operator=(const InterruptibleProgram&) = delete;

    bool Started() const;
    bool Interrupt();
    // The exit status as RunProgram gives it.
    int Wait();
    // What the program has written so far.
    std::string Output() const;
    std::string Errors() const;
    // Waits until the program's standard error holds the text; false when the limit passed.
    bool WaitForErrors(const std::string& text, std::chrono::milliseconds limit) const;

private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::filesystem::path outputPath_;
    std::filesystem::path errorsPath_;
};

// Off Windows: a program whose controlling terminal, standard input, output and error are a
// pseudo-terminal, as if a person ran it in a terminal window. Windows has none to offer a test.
class TerminalSession {
public:
    TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~TerminalSession();  // ends the program if it still runs
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Empty when the program runs; else why not.
    const std::string& Failure() const { return failure_; }
    // Reads what the program shows until the text appears; false when the limit passed.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit);
    // Keys typed at the terminal: "\x03" is Ctrl-C.
    void Type(const std::string& keys);
    // Reads the rest of what it shows and returns its exit status as RunProgram gives it.
    int Wait();
    // Everything shown so far.
    const std::string& Shown() const { return shown_; }

private:
    int terminal_ = -1;
    int child_ = -1;
    std::string shown_;
    std::string failure_;
};

}  // namespace testing_support
