/*
 * Runs work on a thread and keeps the library that contains this code loaded meanwhile.
 * PinnedThread::Start first takes a reference on the library, then starts RunWork on a ThreadState
 * that the thread and its owner share. The owner either waits, after which the destructor drops
 * the reference, or detaches, which gives the reference up for good because the thread may still
 * be executing this code.
 */
#include "PinnedThread.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

namespace standin {

namespace {

// Its address matters, not its value: it lies inside this library, so dladdr1 can find the library
// by it.
const char kAnchor = 0;

// A reference of our own on this library; null for code linked into the program itself, which
// is never unloaded.
void* HoldThisLibrary(bool& failed) {
    failed = false;
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(&kAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
        failed = true;
        return nullptr;
    }
    if (!map->l_name || !map->l_name[0]) return nullptr;
    // The name the loader knows the library by finds the loaded copy itself.
    void* hold = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing new and just adds a reference to the copy already in memory, so
    // null means that no reference was gained.
    failed = hold == nullptr;
    return hold;
}

struct ThreadState {
    std::function<void()> work;
    // Set after work has been cleared, so once it reads true the objects captured by work have
    // been released by this state.
    std::atomic<bool> ended{false};
};

void* RunWork(void* context) {
    // Takes over the heap-held shared_ptr from Start; through it the state outlives a detached
    // owner.
    const std::unique_ptr<std::shared_ptr<ThreadState>> state(static_cast<std::shared_ptr<ThreadState>*>(context));
    // An exception leaving the thread function would end the whole process, so it stops here and
    // ended is still set.
    try {
        (*state)->work();
    } catch (...) {
    }
    (*state)->work = nullptr;
    (*state)->ended.store(true);
    return nullptr;
}

class PosixPinnedThread : public PinnedThread {
public:
    PosixPinnedThread(std::shared_ptr<ThreadState> state, void* hold) : state_(std::move(state)), hold_(hold) {}

    ~PosixPinnedThread() override {
        // When Start failed there is no thread to join, and Start has already dropped the
        // reference.
        if (!started_) return;
        Wait();
        if (hold_) dlclose(hold_);
    }

    bool Start(std::string& failure) {
        auto context = std::make_unique<std::shared_ptr<ThreadState>>(state_);
        if (const int error = pthread_create(&thread_, nullptr, RunWork, context.get()); error != 0) {
            failure = std::string("no thread: ") + std::strerror(error);
            if (hold_) dlclose(hold_);
            return false;
        }
        // The thread owns context from here on. After a failed pthread_create the unique_ptr frees
        // it instead.
        context.release();
        started_ = true;
        return true;
    }

    bool Ended() const override { return state_->ended.load(); }

    void Wait() override {
        // The destructor calls Wait again after an explicit Wait or Detach, and joining a thread
        // twice is undefined.
        if (!joinable_) return;
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }

    void Detach() override {
        if (joinable_) pthread_detach(thread_);
        joinable_ = false;
        // The library must stay for the thread.
        hold_ = nullptr;
    }

private:
    std::shared_ptr<ThreadState> state_;
    void* hold_;
    pthread_t thread_{};
    bool started_ = false;
    bool joinable_ = true;
};

}  // namespace

std::unique_ptr<PinnedThread> PinnedThread::Start(std::function<void()> work, std::string& failure) {
    bool failed = false;
    void* hold = HoldThisLibrary(failed);
    if (failed) {
        failure = "the library cannot hold itself loaded";
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->work = std::move(work);
    auto thread = std::make_unique<PosixPinnedThread>(std::move(state), hold);
    if (!thread->Start(failure)) return nullptr;
    return thread;
}

}  // namespace standin
