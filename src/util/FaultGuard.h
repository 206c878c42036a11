#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/FaultGuard.h"
#include "util/SystemException.h"

namespace tev {

// Calls f() and returns its result; a processor fault inside it becomes a SystemException with
// the fault's code, thrown here, so that the caller's scope-bound clean-up runs as for any
// exception. An exception that f throws passes through unchanged.
//
// A fault leaves f by a long jump, not by unwinding: f must hold no object with a destructor
// across the call that may fault (capture by reference, pass plain values, build results
// after the call). Keep f to the one call into the outside library.
template <typename F>
decltype(auto) CallWithFaultGuard(F&& f) {
    using Function = std::remove_reference_t<F>;
    using Result = std::invoke_result_t<Function&>;
    // A reference result is kept as a pointer; void keeps nothing.
    using Kept = std::conditional_t<std::is_reference_v<Result>, std::add_pointer_t<Result>, Result>;
    struct Call {
        Function* function;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Kept>> result{};
    };
    Call call{std::addressof(f), nullptr};
    const std::uint32_t code = platform::RunWithFaultGuard(
        [](void* context) noexcept {
            Call& inner = *static_cast<Call*>(context);
            try {
                if constexpr (std::is_void_v<Result>) {
                    std::invoke(*inner.function);
                } else if constexpr (std::is_reference_v<Result>) {
                    inner.result.emplace(std::addressof(std::invoke(*inner.function)));
                } else {
                    inner.result.emplace(std::invoke(*inner.function));
                }
            } catch (...) {
                inner.failure = std::current_exception();
            }
        },
        &call);
    if (code != 0) throw SystemException(code);
    if (call.failure) std::rethrow_exception(call.failure);
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_reference_v<Result>) {
        return static_cast<Result>(**call.result);
    } else {
        return Result(std::move(*call.result));
    }
}

}  // namespace tev
