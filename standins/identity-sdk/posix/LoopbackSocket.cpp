/*
 * Wraps the POSIX calls of a small TCP server that only this machine can reach. ListenOnLoopback
 * makes the listener, WaitUntilReadable sleeps until a socket has something to report, and
 * AcceptConnection, ReceiveAvailable and SendAnswer then serve the connection. The sockets are
 * non-blocking, so a call that finds nothing after a wait returns at once instead of stalling the
 * caller. Descriptors pass into a LoopbackSocket right after creation, and CloseLoopbackSocket is
 * the one place here that closes them.
 */
#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

int Descriptor(const LoopbackSocket& socket) { return static_cast<int>(socket.Handle()); }

}  // namespace

void CloseLoopbackSocket(std::uintptr_t handle) { close(static_cast<int>(handle)); }

LoopbackSocket ListenOnLoopback(std::uint16_t& port, std::string& failure) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        failure = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    LoopbackSocket listening = LoopbackSocket::Adopt(static_cast<std::uintptr_t>(fd));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one back into
    // address, from where the caller gets it in host byte order.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failure = std::string("bind to 127.0.0.1: ") + std::strerror(errno);
        return {};
    }
    port = ntohs(address.sin_port);
    return listening;
}

// An empty result with broken false means "try again later", and that includes a passing shortage
// of descriptors or memory. Other errors, such as EBADF, set broken.
LoopbackSocket AcceptConnection(const LoopbackSocket& listening, bool& broken) {
    broken = false;
    // The flags are given again because an accepted socket does not inherit them from the listener
    // on Linux.
    const int fd = accept4(Descriptor(listening), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return LoopbackSocket::Adopt(static_cast<std::uintptr_t>(fd));
    // A connection that was reset before it was taken, or none at all, is no fault.
    broken = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED && errno != EPROTO &&
             errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
    return {};
}

bool WaitUntilReadable(const std::vector<const LoopbackSocket*>& sockets, int timeoutMs, std::vector<bool>& ready) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const LoopbackSocket* socket : sockets) entries.push_back(pollfd{Descriptor(*socket), POLLIN, 0});
    ready.assign(sockets.size(), false);
    const int count = poll(entries.data(), entries.size(), timeoutMs);
    // A signal counts as a wait that ended with nothing ready, so the caller must be prepared to
    // wait again.
    if (count < 0) return errno == EINTR;
    // Hang-ups and errors count as ready too, so that the next recv can report them.
    for (std::size_t i = 0; i < entries.size(); ++i) ready[i] = entries[i].revents != 0;
    return true;
}

// size must be above zero: a recv of zero bytes returns 0, which reads as kClosed here. Hard
// errors are reported as kClosed as well.
Received ReceiveAvailable(const LoopbackSocket& connection, char* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t read = recv(Descriptor(connection), buffer, size, 0);
        if (read > 0) {
            count = static_cast<std::size_t>(read);
            return Received::kData;
        }
        if (read < 0 && errno == EINTR) continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::kNothingYet;
        return Received::kClosed;
    }
}

void SendAnswer(const LoopbackSocket& connection, const std::string& answer) {
    std::size_t sent = 0;
    while (sent < answer.size()) {
        // Without MSG_NOSIGNAL a peer that has gone away would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t count = send(Descriptor(connection), answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    // Closing just the sending half tells the peer that the answer is complete, while our side can
    // still receive.
    shutdown(Descriptor(connection), SHUT_WR);
}

}  // namespace standin
