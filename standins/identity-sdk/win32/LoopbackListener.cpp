#include "LoopbackListener.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <string>

namespace standin {

namespace {

constexpr int kSilenceMs = 1000;

bool WaitReadable(SOCKET socket, int timeoutMs) {
    WSAPOLLFD entry{socket, POLLRDNORM, 0};
    return WSAPoll(&entry, 1, timeoutMs) > 0;
}

std::string ReadHead(SOCKET socket) {
    std::string head;
    char buffer[2048];
    while (head.size() < kLargestRequestHead && head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(socket, kSilenceMs)) break;
        const int count = recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    if (head.size() > kLargestRequestHead) head.resize(kLargestRequestHead);
    return head;
}

void SendAll(SOCKET socket, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const int count = send(socket, text.data() + sent, static_cast<int>(text.size() - sent), 0);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// Winsock is started for as long as a listener lives.
class WinsockListener : public LoopbackListener {
public:
    WinsockListener(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port) {}
    ~WinsockListener() override {
        closesocket(socket_);
        WSACleanup();
    }

    std::uint16_t Port() const override { return port_; }

    ListenerWait ServeOne(int timeoutMs, const std::function<std::string(const std::string&)>& handler) override {
        if (!WaitReadable(socket_, timeoutMs)) return ListenerWait::kTimedOut;
        const SOCKET peer = accept(socket_, nullptr, nullptr);
        if (peer == INVALID_SOCKET)
            return WSAGetLastError() == WSAECONNRESET ? ListenerWait::kTimedOut : ListenerWait::kFailed;
        SendAll(peer, handler(ReadHead(peer)));
        shutdown(peer, SD_SEND);
        closesocket(peer);
        return ListenerWait::kServed;
    }

private:
    SOCKET socket_;
    std::uint16_t port_;
};

}  // namespace

std::unique_ptr<LoopbackListener> OpenLoopbackListener(std::string& failure) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        failure = "Winsock could not be started";
        return nullptr;
    }
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        failure = "socket failed with " + std::to_string(WSAGetLastError());
        WSACleanup();
        return nullptr;
    }
    // Nobody else may bind the same port meanwhile.
    BOOL exclusive = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket, 8) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failure = "bind to 127.0.0.1 failed with " + std::to_string(WSAGetLastError());
        closesocket(socket);
        WSACleanup();
        return nullptr;
    }
    return std::make_unique<WinsockListener>(socket, ntohs(address.sin_port));
}

}  // namespace standin
