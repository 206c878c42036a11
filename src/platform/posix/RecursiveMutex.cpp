/*
 * Wraps a pthread mutex that its owning thread may lock again; as many unlocks as locks are needed
 * before another thread can take it.
 */
#include "platform/RecursiveMutex.h"

#include <pthread.h>

namespace platform {

struct RecursiveMutex::Native {
    pthread_mutex_t mutex;
    Native() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex, &attributes);
        // The attributes matter just for the initialisation, and destroying them leaves the mutex
        // as it is.
        pthread_mutexattr_destroy(&attributes);
    }
    ~Native() { pthread_mutex_destroy(&mutex); }
};

RecursiveMutex::RecursiveMutex() : native_(std::make_unique<Native>()) {}
// Defined here because deleting Native needs its complete type.
RecursiveMutex::~RecursiveMutex() = default;

void RecursiveMutex::lock() { pthread_mutex_lock(&native_->mutex); }
void RecursiveMutex::unlock() { pthread_mutex_unlock(&native_->mutex); }
bool RecursiveMutex::try_lock() { return pthread_mutex_trylock(&native_->mutex) == 0; }

}  // namespace platform
