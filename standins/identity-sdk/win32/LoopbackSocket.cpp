#include "LoopbackSocket.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

namespace standin {

namespace {

SOCKET Native(const LoopbackSocket& socket) { return static_cast<SOCKET>(socket.Handle()); }

LoopbackSocket NonBlocking(SOCKET socket) {
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
    return LoopbackSocket::Adopt(static_cast<std::uintptr_t>(socket));
}

}  // namespace

// Every socket keeps Winsock started for as long as it is open. A connection is shut down
// first: Wine keeps a closed socket's connection open for a while, and its peer would wait.
void CloseLoopbackSocket(std::uintptr_t handle) {
    shutdown(static_cast<SOCKET>(handle), SD_BOTH);
    closesocket(static_cast<SOCKET>(handle));
    WSACleanup();
}

LoopbackSocket ListenOnLoopback(std::uint16_t& port, std::string& failure) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        failure = "Winsock could not be started";
        return {};
    }
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        failure = "socket failed with " + std::to_string(WSAGetLastError());
        WSACleanup();
        return {};
    }
    LoopbackSocket listening = NonBlocking(socket);
    // Nobody else may bind the same port meanwhile.
    BOOL exclusive = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket, 16) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failure = "bind to 127.0.0.1 failed with " + std::to_string(WSAGetLastError());
        return {};
    }
    port = ntohs(address.sin_port);
    return listening;
}

LoopbackSocket AcceptConnection(const LoopbackSocket& listening, bool& broken) {
    broken = false;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    const SOCKET peer = accept(Native(listening), nullptr, nullptr);
    if (peer != INVALID_SOCKET) return NonBlocking(peer);
    const int error = WSAGetLastError();
    WSACleanup();
    broken = error != WSAEWOULDBLOCK && error != WSAECONNRESET && error != WSAEINTR && error != WSAEMFILE &&
             error != WSAENOBUFS;
    return {};
}

bool WaitUntilReadable(const std::vector<const LoopbackSocket*>& sockets, int timeoutMs, std::vector<bool>& ready) {
    std::vector<WSAPOLLFD> entries;
    entries.reserve(sockets.size());
    for (const LoopbackSocket* socket : sockets) entries.push_back(WSAPOLLFD{Native(*socket), POLLRDNORM, 0});
    ready.assign(sockets.size(), false);
    if (WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeoutMs) == SOCKET_ERROR) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) ready[i] = entries[i].revents != 0;
    return true;
}

Received ReceiveAvailable(const LoopbackSocket& connection, char* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    const int read = recv(Native(connection), buffer, static_cast<int>(size), 0);
    if (read > 0) {
        count = static_cast<std::size_t>(read);
        return Received::kData;
    }
    if (read == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return Received::kNothingYet;
    return Received::kClosed;
}

void SendAnswer(const LoopbackSocket& connection, const std::string& answer) {
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const int count = send(Native(connection), answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    shutdown(Native(connection), SD_SEND);
}

}  // namespace standin
