#include "LoopbackSocket.h"

namespace standin {

LoopbackSocket::~LoopbackSocket() {
    if (Valid()) CloseLoopbackSocket(handle_);
}

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoSocket; }

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        if (Valid()) CloseLoopbackSocket(handle_);
        handle_ = other.handle_;
        other.handle_ = kNoSocket;
    }
    return *this;
}

LoopbackSocket LoopbackSocket::Adopt(std::uintptr_t handle) {
    LoopbackSocket socket;
    socket.handle_ = handle;
    return socket;
}

}  // namespace standin
