#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tev {

// The code Windows gives a C++ exception that crosses a structured-exception frame: what a
// thrown exception without a code of its own stands for in the log.
inline constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;

// A failure the system reports by a Windows exception code rather than a C++ exception: a
// processor fault inside an outside library (0xC0000005 access violation, 0xC000001D illegal
// instruction, 0xC0000094 integer division by zero, 0x80000002 datatype misalignment, which a
// bus error becomes) or a library or function that cannot be bound (0xC06D007E, 0xC06D007F).
// The same codes are used on every target so that log lines read alike.
class SystemException : public std::exception {
public:
    explicit SystemException(std::uint32_t code);
    // With what the code alone does not say, for the log: which library, and why.
    SystemException(std::uint32_t code, std::string detail);

    std::uint32_t Code() const noexcept { return code_; }
    const std::string& Detail() const noexcept { return detail_; }
    // "System exception 0xC0000005 (access violation)"; unnamed codes show the number alone.
    const char* what() const noexcept override { return text_; }

private:
    std::uint32_t code_;
    char text_[96];
    std::string detail_;
};

}  // namespace tev
