#pragma once

#include <string>

namespace platform {

// The UNC name of a path on a mapped network drive; false for any other path (always so
// where there are no drive letters).
bool QueryUniversalName(const std::u16string& path, std::u16string& universalName);

}  // namespace platform
