#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A listening socket on 127.0.0.1 on a port the system chooses, for the browser's redirect at
// the end of a sign-in. It serves several connections at once, so that one that stalls holds
// up no other: each has kRequestHeadDeadlineMs for its request head, at most
// kMostConnections are open (the oldest gives way to a new one), and a connection from a
// process of another user is closed unread.
namespace standin {

// The request head is cut off at this size; a redirect to the listener is far smaller.
constexpr std::size_t kLargestRequestHead = 16 * 1024;
// A browser sends its request head as soon as it has connected.
constexpr int kRequestHeadDeadlineMs = 3000;
constexpr std::size_t kMostConnections = 16;

// What a call of Serve met besides the requests it handed on.
struct ListenerReport {
    bool failed = false;        // the listening socket stopped working
    int refused = 0;            // connections of another user's processes, closed unread
    int cutOff = 0;             // connections closed without a whole request head in time, or for newer ones
    bool ownerUnknown = false;  // a connection was served whose owner the platform does not tell
};

class LoopbackListener {
public:
    // Null when no socket could be bound; the reason is then in failure.
    static std::unique_ptr<LoopbackListener> Open(std::string& failure);

    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const;

    // Serves for up to timeoutMs: accepts connections, reads their request heads as they arrive
    // (up to the blank line, or kLargestRequestHead), and hands each whole head to the
    // handler, whose result is sent as the whole answer before the connection is closed.
    // Returns early once a head was answered.
    void Serve(int timeoutMs, const std::function<std::string(const std::string&)>& handler, ListenerReport& report);

private:
    struct State;
    explicit LoopbackListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace standin
