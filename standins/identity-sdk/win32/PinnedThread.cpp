#include "PinnedThread.h"

#include <windows.h>

#include <atomic>

namespace standin {

namespace {

const char kAnchor = 0;

struct ThreadState {
    std::function<void()> work;
    std::atomic<bool> ended{false};
};

struct ThreadStart {
    std::shared_ptr<ThreadState> state;
    HMODULE hold;
};

DWORD WINAPI RunWork(void* context) {
    HMODULE hold = nullptr;
    {
        const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(context));
        hold = start->hold;
        try {
            start->state->work();
        } catch (...) {
        }
        start->state->work = nullptr;
        start->state->ended.store(true);
    }
    // Nothing of the library runs after this: the call does not return into it.
    FreeLibraryAndExitThread(hold, 0);
}

class WindowsPinnedThread : public PinnedThread {
public:
    WindowsPinnedThread(std::shared_ptr<ThreadState> state, HANDLE thread)
        : state_(std::move(state)), thread_(thread) {}
    // The thread lets the library go by itself.
    ~WindowsPinnedThread() override {
        if (thread_) CloseHandle(thread_);
    }

    bool Ended() const override { return state_->ended.load(); }

    void Wait() override {
        if (thread_) WaitForSingleObject(thread_, INFINITE);
    }

    void Detach() override {
        if (thread_) CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    std::shared_ptr<ThreadState> state_;
    HANDLE thread_;
};

}  // namespace

std::unique_ptr<PinnedThread> PinnedThread::Start(std::function<void()> work, std::string& failure) {
    HMODULE hold = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&kAnchor), &hold)) {
        failure = "the library cannot hold itself loaded (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->work = std::move(work);
    auto start = std::make_unique<ThreadStart>(ThreadStart{state, hold});
    HANDLE thread = CreateThread(nullptr, 0, RunWork, start.get(), 0, nullptr);
    if (!thread) {
        failure = "no thread (error " + std::to_string(GetLastError()) + ")";
        FreeLibrary(hold);
        return nullptr;
    }
    start.release();
    return std::make_unique<WindowsPinnedThread>(std::move(state), thread);
}

}  // namespace standin
