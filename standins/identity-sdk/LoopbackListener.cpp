#include "LoopbackListener.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "ConnectionOwner.h"
#include "LoopbackSocket.h"

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
    LoopbackSocket socket;
    Clock::time_point deadline;
    std::string head;
};

// True once the head holds the blank line; only the bytes just added are searched, with the
// three before them.
bool HeadComplete(const std::string& head, std::size_t added) {
    const std::size_t from = head.size() - added;
    return head.find("\r\n\r\n", from < 3 ? 0 : from - 3) != std::string::npos;
}

int MillisecondsUntil(Clock::time_point moment, Clock::time_point now) {
    if (moment <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(moment - now).count());
}

}  // namespace

struct LoopbackListener::State {
    LoopbackSocket listening;
    std::uint16_t port = 0;
    // Oldest first.
    std::deque<Connection> connections;
    bool ownersUntold = false;

    // Reads what has arrived; true when the connection is done with (answered or gone).
    bool Read(Connection& connection, const std::function<std::string(const std::string&)>& handler) {
        char buffer[2048];
        for (;;) {
            const std::size_t room = std::min(sizeof buffer, kLargestRequestHead - connection.head.size());
            std::size_t count = 0;
            const Received received = ReceiveAvailable(connection.socket, buffer, room, count);
            if (received == Received::kNothingYet) return false;
            if (received == Received::kClosed) return true;
            connection.head.append(buffer, count);
            if (HeadComplete(connection.head, count) || connection.head.size() >= kLargestRequestHead) {
                SendAnswer(connection.socket, handler(connection.head));
                return true;
            }
        }
    }

    void AcceptWaiting(ListenerReport& report) {
        for (;;) {
            bool broken = false;
            LoopbackSocket socket = AcceptConnection(listening, broken);
            if (broken) report.failed = true;
            if (!socket.Valid()) return;
            // Another user could have read this sign-in's URL (a browser's command line is
            // seen by all): its process may not answer in the browser's place.
            // Once the platform has not told, it will not: the lookup is not repeated (under
            // Wine it takes a good part of a second).
            const PeerOwner owner = ownersUntold ? PeerOwner::kUnknown : OwnerOfPeer(socket);
            if (owner == PeerOwner::kOtherUser) {
                ++report.refused;
                continue;
            }
            if (owner == PeerOwner::kUnknown) report.ownerUnknown = ownersUntold = true;
            if (connections.size() >= kMostConnections) {
                connections.pop_front();
                ++report.cutOff;
            }
            connections.push_back(
                Connection{std::move(socket), Clock::now() + std::chrono::milliseconds(kRequestHeadDeadlineMs), {}});
        }
    }

    void CloseExpired(Clock::time_point now, ListenerReport& report) {
        const auto expired = std::remove_if(connections.begin(), connections.end(),
                                            [now](const Connection& connection) { return connection.deadline <= now; });
        report.cutOff += static_cast<int>(connections.end() - expired);
        connections.erase(expired, connections.end());
    }
};

LoopbackListener::LoopbackListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

LoopbackListener::~LoopbackListener() = default;

std::unique_ptr<LoopbackListener> LoopbackListener::Open(std::string& failure) {
    auto state = std::make_unique<State>();
    state->listening = ListenOnLoopback(state->port, failure);
    if (!state->listening.Valid()) return nullptr;
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(state)));
}

std::uint16_t LoopbackListener::Port() const { return state_->port; }

void LoopbackListener::Serve(int timeoutMs, const std::function<std::string(const std::string&)>& handler,
                             ListenerReport& report) {
    State& state = *state_;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<const LoopbackSocket*> sockets;
    std::vector<bool> ready;
    for (;;) {
        Clock::time_point now = Clock::now();
        Clock::time_point wake = end;
        sockets.assign(1, &state.listening);
        for (const Connection& connection : state.connections) {
            sockets.push_back(&connection.socket);
            wake = std::min(wake, connection.deadline);
        }
        if (!WaitUntilReadable(sockets, MillisecondsUntil(wake, now), ready)) {
            report.failed = true;
            return;
        }
        // The connections first, by their places before any is added or removed.
        bool answered = false;
        std::deque<Connection> open;
        for (std::size_t i = 0; i < state.connections.size(); ++i) {
            Connection& connection = state.connections[i];
            if (!ready[i + 1] || !state.Read(connection, handler))
                open.push_back(std::move(connection));
            else if (!connection.head.empty())
                answered = true;
        }
        state.connections.swap(open);
        if (ready[0]) state.AcceptWaiting(report);
        now = Clock::now();
        state.CloseExpired(now, report);
        // The caller looks at what was answered before more is served.
        if (answered || report.failed || now >= end) return;
    }
}

}  // namespace standin
