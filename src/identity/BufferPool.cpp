/*
 * Hands out named buffers from a map, creating the entry on first use.
 */
#include "identity/BufferPool.h"

namespace tev {

IdsdkBuffer BufferPool::Get(const std::string& name, std::int32_t size) {
    Entry& entry = entries_[name];
    const std::size_t wanted = size > 0 ? static_cast<std::size_t>(size) : 0;
    if (entry.bytes.size() != wanted) {
        entry.bytes.resize(wanted, '\0');
        // Resizing may move the bytes, so the pointer is taken afresh; descriptors returned
        // earlier for this name may no longer be valid.
        entry.descriptor.data = entry.bytes.empty() ? nullptr : entry.bytes.data();
        entry.descriptor.size = static_cast<std::int32_t>(entry.bytes.size());
    }
    return entry.descriptor;
}

}  // namespace tev
