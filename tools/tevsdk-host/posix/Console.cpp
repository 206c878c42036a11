#include "Console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

int gInterruptPipe[2] = {-1, -1};
std::atomic<int> gInterrupts{0};

// Only what is safe in a signal handler: the first interrupt wakes the watching thread, a later
// one ends the process.
void OnInterrupt(int) {
    if (gInterrupts.fetch_add(1) > 0) _exit(kExitInterrupted);
    const int saved = errno;
    const char wake = 1;
    if (write(gInterruptPipe[1], &wake, 1) < 0) _exit(kExitInterrupted);
    errno = saved;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void HandleInterrupts(void (*onFirst)()) {
    if (pipe2(gInterruptPipe, O_CLOEXEC) != 0) return;
    std::thread([onFirst] {
        char wake = 0;
        while (read(gInterruptPipe[0], &wake, 1) < 0 && errno == EINTR) {
        }
        onFirst();
    }).detach();
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}
