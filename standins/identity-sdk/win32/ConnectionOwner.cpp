/*
 * Decides whether the process at the other end of a loopback connection belongs to the user
 * running this one. OwnerOfPeer takes the two addresses of the connection, looks up the peer's
 * process id in the system's TCP tables, IPv4 first and then IPv6, and compares the users of the
 * two process tokens. It looks up our own end beforehand: if the table does not name this process
 * there, it cannot be relied on and the result is kUnknown. Every other failure counts as
 * kOtherUser.
 */
#include "ConnectionOwner.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace standin {

namespace {

// The table for the address family, read with a buffer sized by the call before.
std::vector<unsigned char> ConnectionTable(ULONG family) {
    std::vector<unsigned char> table;
    DWORD size = 0;
    // The first call has no buffer and just learns the size. The table can grow before the next
    // call, which then fails again with a new size, so up to three reads are tried. An empty
    // result means failure.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_ALL, 0);
        if (result == NO_ERROR) return table;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
        table.assign(size, 0);
    }
    return {};
}

// Finds the process that owns the end called local. The same connection has two rows when both
// ends are on this machine, so swapping the two addresses gives the other end's owner.
std::optional<DWORD> Ipv4Owner(const std::vector<unsigned char>& bytes, const sockaddr_in& local,
                               const sockaddr_in& remote) {
    if (bytes.size() < sizeof(MIB_TCPTABLE_OWNER_PID)) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(bytes.data());
    // Counts the rows that fit in the buffer, so that dwNumEntries cannot lead past its end. With
    // a 4-byte header and 24-byte rows, 100 bytes hold (100 - 4) / 24 = 4 rows.
    const std::size_t rows = (bytes.size() - offsetof(MIB_TCPTABLE_OWNER_PID, table)) / sizeof(MIB_TCPROW_OWNER_PID);
    for (std::size_t i = 0; i < table->dwNumEntries && i < rows; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // Addresses and ports are in network byte order on both sides, so none is converted. The
        // table keeps a port in the low 16 bits of a DWORD and the upper bits may hold anything,
        // hence the casts.
        if (row.dwLocalAddr == local.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == local.sin_port &&
            row.dwRemoteAddr == remote.sin_addr.s_addr && static_cast<u_short>(row.dwRemotePort) == remote.sin_port)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

// The peer's end when it is an IPv6 socket that reached us at ::ffff:127.0.0.1.
std::optional<DWORD> MappedOwner(const std::vector<unsigned char>& bytes, const sockaddr_in& local,
                                 const sockaddr_in& remote) {
    if (bytes.size() < sizeof(MIB_TCP6TABLE_OWNER_PID)) return std::nullopt;
    auto mapped = [](const sockaddr_in& address, unsigned char(&out)[16]) {
        static const unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        std::memcpy(out, kPrefix, 12);
        std::memcpy(out + 12, &address.sin_addr, 4);
    };
    unsigned char localAddress[16];
    unsigned char remoteAddress[16];
    mapped(local, localAddress);
    mapped(remote, remoteAddress);
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(bytes.data());
    const std::size_t rows = (bytes.size() - offsetof(MIB_TCP6TABLE_OWNER_PID, table)) / sizeof(MIB_TCP6ROW_OWNER_PID);
    for (std::size_t i = 0; i < table->dwNumEntries && i < rows; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (std::memcmp(row.ucLocalAddr, localAddress, 16) == 0 &&
            static_cast<u_short>(row.dwLocalPort) == local.sin_port &&
            std::memcmp(row.ucRemoteAddr, remoteAddress, 16) == 0 &&
            static_cast<u_short>(row.dwRemotePort) == remote.sin_port)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

// unique_ptr skips null, so a failed OpenProcess leads to no CloseHandle call.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user of the process's token.
std::vector<unsigned char> TokenUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const Handle owner(token);
    DWORD size = 0;
    // Meant to fail: without a buffer it just reports the size needed, and a size still at 0 means
    // that the query itself went wrong.
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 64 * 1024) return {};
    // The TOKEN_USER at the start points to a SID stored further on in the same buffer, so the SID
    // is valid only as long as this vector's storage.
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token, ::TokenUser, user.data(), size, &size)) return {};
    return user;
}

bool SameUser(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    // A failed token query gives an empty vector, and two failures must not pass for the same
    // user.
    if (a.empty() || b.empty()) return false;
    return EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid) != FALSE;
}

}  // namespace

// Call it while the connection is still open: getpeername needs a connected socket, and the tables
// show just the present moment.
PeerOwner OwnerOfPeer(const LoopbackSocket& connection) {
    const auto socket = static_cast<SOCKET>(connection.Handle());
    sockaddr_in ours{};
    sockaddr_in peer{};
    int oursLength = sizeof ours;
    int peerLength = sizeof peer;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || ours.sin_family != AF_INET ||
        peer.sin_family != AF_INET)
        return PeerOwner::kOtherUser;
    const std::vector<unsigned char> ipv4 = ConnectionTable(AF_INET);
    // Our own end tells whether the table names owners here at all (Wine names none).
    const std::optional<DWORD> own = Ipv4Owner(ipv4, ours, peer);
    if (!own || *own != GetCurrentProcessId()) return PeerOwner::kUnknown;
    // Seen from the peer, its own address is the local one, so the arguments trade places.
    std::optional<DWORD> theirs = Ipv4Owner(ipv4, peer, ours);
    if (!theirs) theirs = MappedOwner(ConnectionTable(AF_INET6), peer, ours);
    // A connection without an owning process was let go of by whoever sent the request.
    if (!theirs || *theirs == 0) return PeerOwner::kOtherUser;
    // Both ends are in this process, so there are no two users to compare.
    if (*theirs == GetCurrentProcessId()) return PeerOwner::kThisUser;
    // A process of another user cannot even be asked who it is.
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *theirs));
    if (!process) return PeerOwner::kOtherUser;
    return SameUser(TokenUser(process.get()), TokenUser(GetCurrentProcess())) ? PeerOwner::kThisUser
                                                                              : PeerOwner::kOtherUser;
}

}  // namespace standin
