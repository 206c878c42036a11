#pragma once

#include <cstdio>

// What tevsdk-host needs of the terminal it runs in; posix/ and win32/ implement it.

// True when the stream is a terminal (a console on Windows), where a person reads it.
bool IsTerminal(std::FILE* stream);

// From now on, the first interrupt (Ctrl-C; Ctrl-Break too on Windows) calls onFirst on a
// thread of its own, where it may block; every further one ends the process at once with
// status 130. Called once.
void HandleInterrupts(void (*onFirst)());

// The exit status of a program ended by an interrupt, as shells report it.
inline constexpr int kExitInterrupted = 130;
