#pragma once

#include <cstdint>
#include <string>

namespace tev {

// What the exported functions drive.
class ILibraryExports {
public:
    virtual std::int32_t Initialize(const char* configuration) = 0;
    virtual std::int32_t Finalize() = 0;
    // Fills the answer; returns whether a handler was registered under the name.
    virtual bool ProcessMessage(const std::string& name, const std::string& data, std::string& answer) = 0;
    virtual ~ILibraryExports() = default;
};

}  // namespace tev
