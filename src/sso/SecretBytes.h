#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Quandrel::WebServices {

// Overwrites bytes in a way the compiler may not drop, for key material and plaintext. The
// empty assembly statement tells the compiler the zeroed memory is read afterwards, so the
// memset stays, at memset's speed rather than one volatile store per byte.
inline void WipeBytes(void* bytes, std::size_t length) {
    if (length == 0) return;
    std::memset(bytes, 0, length);
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

// A zero-filled byte buffer that wipes itself when it goes away.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size = 0) : bytes_(size) {}
    ~SecretBytes() { WipeBytes(bytes_.data(), bytes_.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    // Replaces the contents, wiping the old ones first.
    void Assign(const std::uint8_t* bytes, std::size_t length) {
        WipeBytes(bytes_.data(), bytes_.size());
        bytes_.assign(bytes, bytes + length);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace Quandrel::WebServices
