#pragma once

// No exception of the vendor's library may leave the shim: the wrapper's runtime could not
// unwind it. Every function of the table runs its body through Answered, which turns any
// exception into the answer the table gives for a failure (false, null or 0).

namespace tev::sso_shim {

template <typename Result, typename Body>
Result Answered(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For the members without a result: a failure is only that nothing happened.
template <typename Body>
void Attempted(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace tev::sso_shim
