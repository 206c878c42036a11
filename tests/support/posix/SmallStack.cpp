/*
 * Runs a function on a thread with a chosen stack size, and changes the default size for threads
 * that name none. That default belongs to the whole process, so DefaultThreadStack objects must
 * end in reverse order of their making.
 */
#include "support/SmallStack.h"

#include <pthread.h>

#include <cstring>

namespace testing_support {

namespace {

void* RunBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

std::size_t DefaultStackSize() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (pthread_getattr_default_np(&attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

void SetDefaultStackSize(std::size_t bytes) {
    pthread_attr_t attributes;
    // 0 stands for an unknown or unwanted size and leaves the default as it is.
    if (bytes == 0 || pthread_getattr_default_np(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

}  // namespace

std::string RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size below the system's minimum is refused here, and then no thread is started.
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, &RunBody, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    // The pthread calls return their error instead of setting errno.
    if (error != 0) return std::string("cannot start the thread: ") + std::strerror(error);
    pthread_join(thread, nullptr);
    return {};
}

DefaultThreadStack::DefaultThreadStack(std::size_t bytes) : previous_(DefaultStackSize()) {
    SetDefaultStackSize(bytes);
}

DefaultThreadStack::~DefaultThreadStack() { SetDefaultStackSize(previous_); }

}  // namespace testing_support
