/*
 * Keeps a waiting message on a stream with a thread of its own. Begin and End mark the wait, Run
 * sleeps until the next whole second and draws, and WriteLine lifts the status out of the way of
 * other output. One mutex guards the wait's state, the drawn length and the writes to the stream,
 * so the functions ending in Locked need it held.
 */
#include "StatusLine.h"

StatusLine::StatusLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {
    if (enabled_) drawer_ = std::thread([this] { Run(); });
}

StatusLine::~StatusLine() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        EraseLocked();
    }
    changed_.notify_all();
    // Joined without the mutex, which Run must take again before it can see stopping_ and return.
    drawer_.join();
}

void StatusLine::Begin(const std::string& what, const char* interruptHint) {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_ = true;
        what_ = what;
        hint_ = interruptHint;
        began_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void StatusLine::End() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_ = false;
    EraseLocked();
}

void StatusLine::WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool shown = shownLength_ > 0;
    EraseLocked();
    std::fputs(line.c_str(), stream_);
    if (shown) DrawLocked();
    std::fflush(stream_);
}

void StatusLine::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!inFlight_) {
            changed_.wait(lock);
            continue;
        }
        // Redrawn on each whole second of the wait, the first after one second.
        const auto passed = std::chrono::steady_clock::now() - began_;
        // For example, 2.4 seconds into the wait the next drawing is due at began_ plus 3 seconds.
        const auto next =
            began_ + std::chrono::seconds(std::chrono::duration_cast<std::chrono::seconds>(passed).count() + 1);
        // A notification skips the drawing and goes round the loop, which reads the new state and
        // a new began_. End sends none: the timeout then finds inFlight_ false.
        if (changed_.wait_until(lock, next) == std::cv_status::timeout && inFlight_ && !stopping_) DrawLocked();
    }
}

void StatusLine::DrawLocked() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began_).count();
    if (seconds < 1) return;
    std::string text = "tevsdk-host: waiting for " + what_ + ", " + std::to_string(seconds) + " s" + hint_;
    // Padding, not an escape sequence, covers what a longer line left: any terminal understands it.
    const std::size_t length = text.size();
    // shownLength_ counts text without padding, as the padding has already blanked the rest.
    if (length < shownLength_) text.append(shownLength_ - length, ' ');
    std::fputs(("\r" + text).c_str(), stream_);
    std::fflush(stream_);
    shownLength_ = length;
}

void StatusLine::EraseLocked() {
    if (shownLength_ == 0) return;
    std::fputs(("\r" + std::string(shownLength_, ' ') + "\r").c_str(), stream_);
    std::fflush(stream_);
    shownLength_ = 0;
}
