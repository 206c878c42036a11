#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

// Runs the body on a thread of its own with a stack of that many bytes and waits for it, so
// that code that recurses as deep as its input overflows (and crashes the test) where it would
// pass on a main thread's large stack. Returns an empty text, or why no such thread started.
std::string RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body);

}  // namespace testing_support
