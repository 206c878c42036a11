#include "support/NamedPipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace testing_support {

namespace {

// Long enough for any open that does not wait to be over, short enough for a broken build.
constexpr auto kGracePeriod = std::chrono::seconds(3);
constexpr auto kLook = std::chrono::milliseconds(50);

}  // namespace

std::string MakeNamedPipe(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) == 0) return {};
    return std::string("cannot make the named pipe: ") + std::strerror(errno);
}

NamedPipeWatch::NamedPipeWatch(std::vector<std::filesystem::path> pipes)
    : pipes_(std::move(pipes)), watcher_([this] { Watch(); }) {}

NamedPipeWatch::~NamedPipeWatch() {
    stop_.store(true);
    watcher_.join();
}

void NamedPipeWatch::Watch() {
    const auto lookFrom = std::chrono::steady_clock::now() + kGracePeriod;
    while (!stop_.load()) {
        std::this_thread::sleep_for(kLook);
        if (std::chrono::steady_clock::now() < lookFrom) continue;
        for (const std::filesystem::path& pipe : pipes_) {
            // Succeeds only while a reader has the pipe open; closing it ends that reader's wait.
            const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) continue;
            sawReader_.store(true);
            close(writer);
        }
    }
}

}  // namespace testing_support
