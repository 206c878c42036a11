#pragma once

#include <cstdint>
#include <string>

#include "util/SystemException.h"

namespace tev {

// The result of an identity request that ended with an exception or a processor fault.
inline constexpr std::int32_t kRequestFailed = 7;

// The code of the exception being handled: a SystemException's own, 8 (not enough memory) for
// std::bad_alloc, else kCppExceptionCode. Call it only inside a catch block.
std::uint32_t CurrentExceptionCode() noexcept;

// The detail a SystemException carries (Detail), else empty. Call it only inside a catch block.
std::string CurrentExceptionDetail() noexcept;

// Inside a catch block: logs ERROR "<failure> <error text of the exception's code>", followed by
// the exception's detail when it has one, and gives kRequestFailed.
std::int32_t ReportRequestFailure(const char* failure);

// Runs the request body; any exception, a processor fault inside an outside library included
// (it leaves the library's call as a SystemException), ends the request with kRequestFailed and
// the ERROR line above, and the answer keeps what the body had written.
template <typename Body>
std::int32_t RunGuarded(const char* failure, Body&& body) {
    try {
        return body();
    } catch (...) {
        return ReportRequestFailure(failure);
    }
}

}  // namespace tev
