#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A listening socket on 127.0.0.1 on a port the system chooses, for the browser's redirect at
// the end of a sign-in: it serves one small HTTP request at a time.
namespace standin {

// The request head is cut off at this size; a redirect to the listener is far smaller.
constexpr std::size_t kLargestRequestHead = 16 * 1024;

enum class ListenerWait { kServed, kTimedOut, kFailed };

class LoopbackListener {
public:
    virtual ~LoopbackListener() = default;
    virtual std::uint16_t Port() const = 0;
    // Waits up to timeoutMs for a connection, reads its request head (up to the blank line,
    // kLargestRequestHead, or a second of silence), sends what the handler makes of it as the
    // whole answer and closes the connection.
    virtual ListenerWait ServeOne(int timeoutMs, const std::function<std::string(const std::string&)>& handler) = 0;
};

// Null when no socket could be bound; the reason is then in failure.
std::unique_ptr<LoopbackListener> OpenLoopbackListener(std::string& failure);

}  // namespace standin
