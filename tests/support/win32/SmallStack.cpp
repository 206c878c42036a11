/*
 * Runs a function on a new thread with a limited stack and waits for it, returning an empty string
 * or the reason the thread could not start.
 */
#include "support/SmallStack.h"

#include <windows.h>

namespace testing_support {

namespace {

DWORD WINAPI RunBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

std::string RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
    // With this flag the size limits the reserved stack; without it, it would only set the part
    // committed at the start.
    HANDLE thread = CreateThread(nullptr, stackBytes, &RunBody, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return "cannot start the thread (error " + std::to_string(GetLastError()) + ")";
    // The thread uses body through a pointer, so the caller's object must live until it ends.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

// The size is ignored: default thread stacks are left as they are.
DefaultThreadStack::DefaultThreadStack(std::size_t) {}

DefaultThreadStack::~DefaultThreadStack() = default;

}  // namespace testing_support
