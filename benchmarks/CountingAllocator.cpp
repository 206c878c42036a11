// Replaces the C heap's entry points with ones that count, over glibc's own allocator.
#include "CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// glibc's own entry points, declared here by hand; the replacements below call them because
// calling malloc or free by name would lead back into themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> gCounting{false};
// Signed, because a block handed out before the count began lowers the figure when it is freed
// during the count, possibly below zero.
std::atomic<std::int64_t> gInUse{0};
std::atomic<std::int64_t> gPeak{0};

void Added(void* block) {
    if (!block || !gCounting.load(std::memory_order_relaxed)) return;
    // The usable size may exceed the requested one, but Removed can ask for the same figure later
    // without a size stored beside the block.
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = gInUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the current value, so the loop ends once another thread
    // has stored a higher peak or this one is in.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Removed(void* block) {
    if (!block || !gCounting.load(std::memory_order_relaxed)) return;
    gInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    Added(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    Added(block);
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    // The size has to be read before the call, since the old block may be gone afterwards.
    Removed(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block.
    Added(moved ? moved : (size ? block : nullptr));
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Added(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    void* block = memalign(alignment, size);
    // A null block for size zero is not a failure: result becomes null and 0 is returned.
    if (!block && size) return ENOMEM;
    *result = block;
    return 0;
}

void free(void* block) noexcept {
    Removed(block);
    __libc_free(block);
}

}  // extern "C"

namespace tev::bench {

void StartHeapCount() {
    // Both counters are cleared before counting is switched on, so the new count starts from zero.
    gInUse.store(0, std::memory_order_relaxed);
    gPeak.store(0, std::memory_order_relaxed);
    gCounting.store(true, std::memory_order_seq_cst);
}

std::int64_t StopHeapCount() {
    gCounting.store(false, std::memory_order_seq_cst);
    return gPeak.load(std::memory_order_relaxed);
}

}  // namespace tev::bench
