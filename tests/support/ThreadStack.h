#pragma once

#include <cstddef>
#include <functional>

namespace testing_support {

// Runs the function on a thread of its own with a stack of that many bytes, as a host's thread
// may have, and waits for it to end.
void RunOnStackOf(std::size_t bytes, const std::function<void()>& function);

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
