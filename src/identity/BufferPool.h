#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "identity/IdsdkRecords.h"

namespace tev {

// Named zero-filled buffers that the identity SDK writes into, owned for one request.
class BufferPool {
public:
    // The buffer's descriptor, made or resized (new bytes zero) to the size; asking again with
    // the same size gives the same memory with what the SDK last wrote into it. A size below 1
    // gives an empty descriptor.
    IdsdkBuffer Get(const std::string& name, std::int32_t size);

private:
    struct Entry {
        std::vector<char> bytes;
        IdsdkBuffer descriptor;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace tev
