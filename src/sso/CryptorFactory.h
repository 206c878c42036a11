#pragma once

#include <memory>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// A new SafeCryptor over a cryptor of this target, built from the deployment's key settings.
// Bad key material does not fail construction; operations that need a missing key fail.
std::shared_ptr<IRsaCryptor> CreateCryptor();

// The process-wide cryptor, created on first use (once, however many threads ask at once) and
// kept until the library is unloaded. Hold the reference only for the length of one use.
std::shared_ptr<IRsaCryptor> GetCryptor();

}  // namespace Quandrel::WebServices
