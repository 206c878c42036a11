/*
 * Starts programs without waiting for them. Here the tests and those programs share one system, so
 * paths pass through unchanged and nothing is unavailable.
 */
#include "support/UnixSideProgram.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

class SpawnedProgram : public StartedProgram {
public:
    explicit SpawnedProgram(pid_t pid) : pid_(pid) {}
    // The program ends by itself (the provider when its lease is gone): reaped if it has.
    ~SpawnedProgram() override {
        // Looks up to 100 times, 10 ms apart, so about a second at most. Reaping an ended program
        // leaves no zombie; one still running is left to run.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    pid_t pid_;
};

}  // namespace

std::optional<std::string> UnixSideUnavailable() { return std::nullopt; }

std::string UnixSidePath(const std::filesystem::path& path) { return path.string(); }

std::string LocalPathOfUnixProgram(const std::string& unixPath) { return unixPath; }

std::unique_ptr<StartedProgram> StartUnixSideProgram(const std::string& unixProgram,
                                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> all{unixProgram};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Filled only once all is complete: growing that vector later could move the strings these
    // pointers lead to.
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, unixProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return nullptr;
    return std::make_unique<SpawnedProgram>(pid);
}

}  // namespace testing_support
