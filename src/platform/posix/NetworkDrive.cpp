#include "platform/NetworkDrive.h"

namespace platform {

// POSIX has no drive letters to map; network file systems are mounted into the one tree.
bool QueryUniversalName(const std::u16string&, std::u16string&) { return false; }

}  // namespace platform
