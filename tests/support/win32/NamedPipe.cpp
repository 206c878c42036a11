/*
 * Answers that no pipe can be made in a folder; NamedPipeWatch keeps the list it is given, and
 * Watch does nothing.
 */
#include "support/NamedPipe.h"

namespace testing_support {

std::string MakeNamedPipe(const std::filesystem::path&) { return "named pipes cannot lie in a folder on Windows"; }

NamedPipeWatch::NamedPipeWatch(std::vector<std::filesystem::path> pipes) : pipes_(std::move(pipes)) {}

NamedPipeWatch::~NamedPipeWatch() = default;

void NamedPipeWatch::Watch() {}

}  // namespace testing_support
