#include "support/SmallStack.h"

#include <pthread.h>

#include <cstring>

namespace testing_support {

namespace {

void* RunBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

std::string RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, &RunBody, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (error != 0) return std::string("cannot start the thread: ") + std::strerror(error);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace testing_support
