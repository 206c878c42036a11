#pragma once

#include <cstdint>
#include <string>

namespace tev {

// Stands for the calling thread's last error; pass it right after the failing call.
constexpr std::uint32_t kThreadLastError = 0xFFFFFFFF;

// "Error code: N (0xH) - message", the message as the system gives it (line break kept).
std::string GetErrorText(std::uint32_t code);

// The system's message alone; empty when it has none (except for 126).
std::u16string GetSystemErrorText(std::uint32_t code);

}  // namespace tev
