/*
 * Listens on a loopback port picked by the system and answers one connection per call.
 * OpenLoopbackListener binds the socket and passes it to a PosixLoopbackListener. ServeOne then
 * waits for a client, reads its request head, gives that to the handler and sends back the text
 * the handler returns. Socket closes its descriptor on each way out unless Release has handed it
 * on.
 */
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

// Limits each wait for more bytes, not the request as a whole.
constexpr int kSilenceMs = 1000;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Readable within the time, retried when a signal interrupts the wait.
bool WaitReadable(int fd, int timeoutMs) {
    // An interrupted wait starts again with the full time, so signals can stretch it.
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Stops at the blank line, at the size limit, on silence or when the client closes. The result may
// thus be empty or cut short, and the handler must cope with that.
std::string ReadHead(int fd) {
    std::string head;
    char buffer[2048];
    while (head.size() < kLargestRequestHead && head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(fd, kSilenceMs)) break;
        const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    // The last read can overshoot: the loop goes on at one byte below the limit and may add 2048.
    if (head.size() > kLargestRequestHead) head.resize(kLargestRequestHead);
    return head;
}

void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a client that has gone into an error here; SIGPIPE would by default
        // end the whole process. send may take only part of the text, hence the offset.
        const ssize_t count = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

class PosixLoopbackListener : public LoopbackListener {
public:
    PosixLoopbackListener(int fd, std::uint16_t port) : socket_(fd), port_(port) {}

    std::uint16_t Port() const override { return port_; }

    ListenerWait ServeOne(int timeoutMs, const std::function<std::string(const std::string&)>& handler) override {
        if (!WaitReadable(socket_.Fd(), timeoutMs)) return ListenerWait::kTimedOut;
        const int connection = accept4(socket_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        // A client that gave up before being accepted is no fault of the listener, so this counts
        // as a timeout, even if the time is not yet over.
        if (connection < 0)
            return errno == EINTR || errno == ECONNABORTED ? ListenerWait::kTimedOut : ListenerWait::kFailed;
        Socket peer(connection);
        SendAll(peer.Fd(), handler(ReadHead(peer.Fd())));
        // Tells the client that the answer is complete before the descriptor is closed.
        shutdown(peer.Fd(), SHUT_WR);
        return ListenerWait::kServed;
    }

private:
    Socket socket_;
    std::uint16_t port_;
};

}  // namespace

std::unique_ptr<LoopbackListener> OpenLoopbackListener(std::string& failure) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // Closes fd on the failure return below.
    Socket owner(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then writes the chosen port into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failure = std::string("bind to 127.0.0.1: ") + std::strerror(errno);
        return nullptr;
    }
    // Release keeps owner from closing the descriptor that the listener now holds.
    return std::make_unique<PosixLoopbackListener>(owner.Release(), ntohs(address.sin_port));
}

}  // namespace standin
