#include "platform/SecureRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

bool AllZero(const unsigned char* begin, std::size_t size) {
    return std::all_of(begin, begin + size, [](unsigned char byte) { return byte == 0; });
}

// The system hands out random bytes in pieces: every piece of a large request must be filled,
// not only the first.
TEST(SecureRandom, FillsEveryPieceOfALargeBuffer) {
    constexpr std::size_t kSize = std::size_t{5} * 64 * 1024 + 123;
    constexpr std::size_t kProbe = 1024;
    std::vector<unsigned char> first(kSize, 0);
    std::vector<unsigned char> second(kSize, 0);
    ASSERT_TRUE(platform::FillSecureRandom(first.data(), first.size()));
    ASSERT_TRUE(platform::FillSecureRandom(second.data(), second.size()));
    for (std::size_t offset = 0; offset + kProbe <= kSize; offset += 64 * 1024)
        EXPECT_FALSE(AllZero(first.data() + offset, kProbe)) << "at " << offset;
    EXPECT_FALSE(AllZero(first.data() + kSize - kProbe, kProbe));
    EXPECT_NE(first, second);
}

TEST(SecureRandom, AnEmptyRequestSucceeds) {
    unsigned char untouched = 0x5A;
    EXPECT_TRUE(platform::FillSecureRandom(&untouched, 0));
    EXPECT_EQ(untouched, 0x5A);
}

}  // namespace
