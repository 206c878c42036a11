#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

// Runs the body on a thread of its own with a stack of that many bytes and waits for it, so
// that code that recurses as deep as its input overflows (and crashes the test) where it would
// pass on a main thread's large stack. Returns an empty text, or why no such thread started.
std::string RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body);

// While it lives, threads the process starts without naming a stack size (std::thread) get
// one of that many bytes off Windows (0: they keep theirs). On Windows they keep the program's
// default reserve, which the platform gives every thread that names none.
class DefaultThreadStack {
public:
    explicit DefaultThreadStack(std::size_t bytes);
    ~DefaultThreadStack();
    DefaultThreadStack(const DefaultThreadStack&) = delete;
    DefaultThreadStack& operator=(const DefaultThreadStack&) = delete;

private:
    std::size_t previous_ = 0;
};

}  // namespace testing_support
