#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/TextBlock.h"

namespace tev {

// What the exported functions drive.
class ILibraryExports {
public:
    virtual std::int32_t Initialize(const char* configuration) = 0;
    virtual std::int32_t Finalize() = 0;
    // Writes the answer in place of what the block held; returns whether a handler was
    // registered under the name.
    virtual bool ProcessMessage(const std::string& name, std::string_view data, TextBlock& answer) = 0;
    virtual ~ILibraryExports() = default;
};

}  // namespace tev
