/*
 * Calls a function on a new thread whose stack has the given size and returns when it has
 * finished.
 */
#include "support/ThreadStack.h"

#include <windows.h>

namespace testing_support {

namespace {

DWORD WINAPI Run(void* function) {
    (*static_cast<const std::function<void()>*>(function))();
    return 0;
}

}  // namespace

void RunOnStackOf(std::size_t bytes, const std::function<void()>& function) {
    // The size counts as the reservation, the most the stack can grow to, not as the initial
    // commit.
    HANDLE thread = CreateThread(nullptr, bytes, Run, const_cast<std::function<void()>*>(&function),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // Without a thread the function is not called at all.
    if (!thread) return;
    // Keeps the function object alive while the thread uses it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

DefaultThreadStack::DefaultThreadStack(std::size_t) {}

DefaultThreadStack::~DefaultThreadStack() = default;

}  // namespace testing_support
