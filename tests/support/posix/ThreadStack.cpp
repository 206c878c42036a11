/*
 * Runs a function on a thread whose stack has the wanted size, and lets DefaultThreadStack change
 * the process-wide default for as long as it lives. The old size is read before the new one is set
 * and put back at the end.
 */
#include "support/ThreadStack.h"

#include <pthread.h>

namespace testing_support {

namespace {

void* Run(void* function) {
    (*static_cast<const std::function<void()>*>(function))();
    return nullptr;
}

std::size_t DefaultStackSize() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    // 0 says the size could not be read; SetDefaultStackSize then changes nothing when given it
    // back.
    if (pthread_getattr_default_np(&attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

void SetDefaultStackSize(std::size_t bytes) {
    pthread_attr_t attributes;
    if (bytes == 0 || pthread_getattr_default_np(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

}  // namespace

void RunOnStackOf(std::size_t bytes, const std::function<void()>& function) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The thread gets only a pointer to the caller's function, so the join also keeps that
    // function alive until it has run.
    if (pthread_create(&thread, &attributes, Run, const_cast<std::function<void()>*>(&function)) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

DefaultThreadStack::DefaultThreadStack(std::size_t bytes) : previous_(DefaultStackSize()) {
    SetDefaultStackSize(bytes);
}

DefaultThreadStack::~DefaultThreadStack() { SetDefaultStackSize(previous_); }

}  // namespace testing_support
