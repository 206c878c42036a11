/*
 * Writes and flushes 4096-byte blocks into one file until the stream fails, or after 2^20 blocks
 * (4 GiB).
 */
#include "support/StateFaults.h"

#include <fstream>

namespace testing_support {

void FillDisk(const std::filesystem::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 1 << 20 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i)
        filler.flush();
}

}  // namespace testing_support
