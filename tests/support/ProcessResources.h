#pragma once

#include <cstdint>

namespace testing_support {

// What this process holds at the moment: its resident memory in bytes and its open handles
// (file descriptors off Windows). For bounds on growth across many requests, not for timings.
struct ProcessResources {
    std::uint64_t residentBytes = 0;
    std::uint64_t handles = 0;
};

// Zero fields when the platform could not tell.
ProcessResources MeasureProcessResources();

}  // namespace testing_support
