#pragma once

#include <cstdint>
#include <string>

#include "StandInCodes.h"

namespace standin {

// A step of a sign-in that did not work: the code the caller gets and, for the log, what went
// wrong. The text never holds a token, a code or a secret.
struct Failure {
    std::int32_t code = kSuccess;
    std::string text;
    // The provider said no (an OAuth error answer), as opposed to being out of reach.
    bool refusal = false;

    bool Failed() const { return code != kSuccess; }
};

inline Failure Fail(std::int32_t code, std::string text, bool refusal = false) {
    return Failure{code, std::move(text), refusal};
}

}  // namespace standin
