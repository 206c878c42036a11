#pragma once

#include <string>

namespace tev::bench {

// A folder of this run's own below the system's temporary folder, removed at exit.
const std::string& ScratchFolder();
void RemoveScratchFolder();

// Points the library's temporary folder (where the logger looks for its markers) at a folder
// without markers, or at one with the marker that turns DEV logging on. Takes effect for a
// logger created afterwards.
void UseQuietTemporaryFolder();
void UseDevLogTemporaryFolder();

}  // namespace tev::bench
