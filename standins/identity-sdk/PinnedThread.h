#pragma once

#include <functional>
#include <memory>
#include <string>

// A thread of the stand-in's own that keeps the stand-in's library loaded while it runs, so
// that a host that unloads the library meanwhile (the wrapper does after each request) does not
// pull the code from under it. On Windows the thread lets the library go as its last act
// (FreeLibraryAndExitThread); off Windows a thread cannot, so its hold is let go when its
// PinnedThread is destroyed after it ended (the owner does that inside an export, whose caller
// keeps the library loaded).
namespace standin {

class PinnedThread {
public:
    // Starts work on a thread of its own; null when no thread or no hold on the library could
    // be had, the reason then in failure.
    static std::unique_ptr<PinnedThread> Start(std::function<void()> work, std::string& failure);

    // Waits for a thread that still runs off Windows, and lets its hold go.
    virtual ~PinnedThread() = default;
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

    // Whether work has returned.
    virtual bool Ended() const = 0;
    // Waits until work has returned; never on the thread itself.
    virtual void Wait() = 0;
    // Lets the thread run on by itself. Off Windows its hold is then never let go: the library
    // stays loaded until the process ends.
    virtual void Detach() = 0;

protected:
    PinnedThread() = default;
};

}  // namespace standin
