#pragma once

#include <cxxabi.h>

namespace tev {

// What a thread cancelled by its host (pthread_cancel) unwinds with. A catch-all that swallows
// it ends the process, so catch-alls on a request's way rethrow it first.
using ThreadCancellation = abi::__forced_unwind;

}  // namespace tev
