#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Makes a named pipe (FIFO) at the path. Returns an empty text, or why none could be made
// (Windows keeps named pipes out of folders).
std::string MakeNamedPipe(const std::filesystem::path& path);

// Watches named pipes while it lives: once a grace period has passed, whoever still waits in
// an open of one for reading (as a loader or a blocking open does until a writer comes) is let
// go by opening it for writing, and that is remembered. So a test whose code wrongly opens a
// pipe fails instead of hanging, and a test whose code never waits on one takes no longer.
class NamedPipeWatch {
public:
    explicit NamedPipeWatch(std::vector<std::filesystem::path> pipes);
    ~NamedPipeWatch();
    NamedPipeWatch(const NamedPipeWatch&) = delete;
    NamedPipeWatch& operator=(const NamedPipeWatch&) = delete;

    // Whether anyone waited for a writer on one of the pipes.
    bool SawAReaderWait() const { return sawReader_.load(); }

private:
    void Watch();

    const std::vector<std::filesystem::path> pipes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sawReader_{false};
    std::thread watcher_;
};

}  // namespace testing_support
