#pragma once

#include "LoopbackSocket.h"

// Who holds the other end of a connection to the redirect listener, as far as the platform
// tells: off Windows the socket's owner in /proc/net/tcp (tcp6 for a mapped address), on
// Windows the owning process of the connection (GetExtendedTcpTable) and its token's user.
namespace standin {

enum class PeerOwner {
    kThisUser,   // a process of the user this one runs as
    kOtherUser,  // a process of another user, or one that has let go of its end already
    kUnknown,    // the platform does not tell who owns connections here
};

PeerOwner OwnerOfPeer(const LoopbackSocket& connection);

}  // namespace standin
