#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// One line on a terminal that says what a request in flight waits for and for how long; it is
// drawn a second after the request began, redrawn each second, and erased when the answer comes.
// Log lines written through it appear above it. Off a terminal it draws nothing.
class StatusLine {
public:
    StatusLine(std::FILE* stream, bool enabled);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // what: the words after "waiting for", as "the sign-in (Login)".
    void Begin(const std::string& what, const char* interruptHint);
    void End();
    // Writes a whole line (its line break included) on the stream, keeping the status below it.
    void WriteLine(const std::string& line);

private:
    void Run();
    void DrawLocked();
    void EraseLocked();

    std::FILE* const stream_;
    const bool enabled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool inFlight_ = false;
    std::string what_;
    const char* hint_ = "";
    std::chrono::steady_clock::time_point began_;
    std::size_t shownLength_ = 0;
    std::thread drawer_;
};
