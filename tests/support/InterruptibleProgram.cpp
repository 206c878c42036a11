/*
 * Gives a test the output of a background program by reading its output files afresh on each
 * request, and waits for a text by polling the error file.
 */
#include "support/InterruptibleProgram.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace testing_support {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::string InterruptibleProgram::Output() const { return ReadWhole(outputPath_); }
std::string InterruptibleProgram::Errors() const { return ReadWhole(errorsPath_); }

bool InterruptibleProgram::WaitForErrors(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The text is looked for before the clock is checked, so even a zero limit gets one look.
    while (Errors().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testing_support
