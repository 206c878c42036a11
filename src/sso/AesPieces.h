#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Quandrel::WebServices {

// AES messages pass through a fixed work buffer in pieces, so memory use does not grow with
// the message; the room beyond the piece takes the padding block the final piece may add.
inline constexpr std::size_t kAesPieceSize = 512;
inline constexpr std::size_t kAesWorkBufferSize = 1024;
inline constexpr std::size_t kAesBlockSize = 16;

// Transforms the piece of input into `out`, which has room for `room` bytes (the piece and two
// blocks at least); produced receives the bytes it yields there. A failing transform has
// written its failure text.
using AesPieceTransform = std::function<bool(const std::uint8_t* input, std::size_t piece, bool final,
                                             std::uint8_t* out, std::size_t room, std::size_t& produced)>;

// Runs a whole message through `transform` piece by piece and appends the results to the
// output (zeroed first). Output beyond the capacity fails with "Insufficient buffer"; a failed
// piece or capacity check keeps what earlier pieces appended. A piece goes straight into the
// output while the output has room for all it may yield, else through the work buffer.
bool TransformInPieces(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                       std::size_t& written, std::u16string& lastError, const AesPieceTransform& transform);

}  // namespace Quandrel::WebServices
