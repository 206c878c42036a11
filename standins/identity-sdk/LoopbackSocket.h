#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The platform's TCP sockets as the redirect listener uses them: one listening on 127.0.0.1 and
// the connections it accepts, all non-blocking (sockets off Windows, Winsock on Windows).
namespace standin {

// Owns one socket and closes it when destroyed.
class LoopbackSocket {
public:
    LoopbackSocket() = default;
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool Valid() const { return handle_ != kNoSocket; }
    // The platform's socket (a descriptor, a SOCKET).
    std::uintptr_t Handle() const { return handle_; }

    static constexpr std::uintptr_t kNoSocket = ~std::uintptr_t{0};
    static LoopbackSocket Adopt(std::uintptr_t handle);

private:
    std::uintptr_t handle_ = kNoSocket;
};

// Closes the platform's socket (LoopbackSocket does).
void CloseLoopbackSocket(std::uintptr_t handle);

// A socket listening on 127.0.0.1 on a port the system chooses; invalid when none could be
// had, the reason then in failure.
LoopbackSocket ListenOnLoopback(std::uint16_t& port, std::string& failure);

// A connection that waits on the listening socket; invalid when none waits. broken: the
// listening socket itself no longer works.
LoopbackSocket AcceptConnection(const LoopbackSocket& listening, bool& broken);

// Waits up to timeoutMs until one of the sockets has something to read (or a connection to
// accept, or its peer closed); ready[i] tells which. False when the wait itself failed.
bool WaitUntilReadable(const std::vector<const LoopbackSocket*>& sockets, int timeoutMs, std::vector<bool>& ready);

enum class Received { kData, kNothingYet, kClosed };

// Reads what has arrived, up to size bytes, without waiting; count is what was read.
Received ReceiveAvailable(const LoopbackSocket& connection, char* buffer, std::size_t size, std::size_t& count);

// Sends the answer without waiting (it fits the socket's buffer: a page of the sign-in is
// small), then ends the sending side. What does not fit is dropped.
void SendAnswer(const LoopbackSocket& connection, const std::string& answer);

}  // namespace standin
