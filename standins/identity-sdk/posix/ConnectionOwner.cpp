#include "ConnectionOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace standin {

namespace {

// One socket of /proc/net/tcp or tcp6: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode".
struct SocketEntry {
    unsigned long uid = 0;
    unsigned long inode = 0;
};

// An address as the kernel prints it there: each 32-bit word of the address as it lies in
// memory, in hexadecimal, then the port.
std::string Words(const unsigned char* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes + i, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", word);
        text += hex;
    }
    return text;
}

std::string Endpoint(const unsigned char* bytes, std::size_t count, std::uint16_t port) {
    char hex[6];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    return Words(bytes, count) + hex;
}

std::string Ipv4Endpoint(const sockaddr_in& address) {
    return Endpoint(reinterpret_cast<const unsigned char*>(&address.sin_addr), 4, ntohs(address.sin_port));
}

// The same address as an IPv6 socket sees it, ::ffff:a.b.c.d.
std::string MappedEndpoint(const sockaddr_in& address) {
    unsigned char bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    std::memcpy(bytes + 12, &address.sin_addr, 4);
    return Endpoint(bytes, 16, ntohs(address.sin_port));
}

// The entry whose local and remote endpoints are exactly these.
std::optional<SocketEntry> FindEntry(const char* table, const std::string& local, const std::string& remote) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues, timer, retransmits;
        SocketEntry entry;
        unsigned long timeout = 0;
        if (!(fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >> entry.uid >>
              timeout >> entry.inode))
            continue;
        if (localField == local && remoteField == remote) return entry;
    }
    return std::nullopt;
}

}  // namespace

PeerOwner OwnerOfPeer(const LoopbackSocket& connection) {
    const int fd = static_cast<int>(connection.Handle());
    sockaddr_in ours{};
    sockaddr_in peer{};
    socklen_t oursLength = sizeof ours;
    socklen_t peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || ours.sin_family != AF_INET ||
        peer.sin_family != AF_INET)
        return PeerOwner::kOtherUser;
    // Our own end tells whether the table can be read here at all, and whose it is.
    const std::optional<SocketEntry> own = FindEntry("/proc/net/tcp", Ipv4Endpoint(ours), Ipv4Endpoint(peer));
    if (!own) return PeerOwner::kUnknown;
    std::optional<SocketEntry> theirs = FindEntry("/proc/net/tcp", Ipv4Endpoint(peer), Ipv4Endpoint(ours));
    if (!theirs) theirs = FindEntry("/proc/net/tcp6", MappedEndpoint(peer), MappedEndpoint(ours));
    // A socket closed already (no inode) names no owner any more: the process that sent the
    // request cannot be told.
    if (!theirs || theirs->inode == 0 || theirs->uid != own->uid) return PeerOwner::kOtherUser;
    return PeerOwner::kThisUser;
}

}  // namespace standin
