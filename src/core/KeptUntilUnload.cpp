#include "core/KeptUntilUnload.h"

#include <atomic>

namespace tev {

namespace {

struct KeptObject {
    void* object;
    void (*destroy)(void*);
    KeptObject* next;
};

// A lock-free list: its head is constant-initialised and trivially destructible, so it is
// there before the first static constructor and still there after the last destructor.
std::atomic<KeptObject*> gNewest{nullptr};

}  // namespace

namespace kept_until_unload_detail {

void Keep(void* object, void (*destroy)(void*)) {
    auto* kept = new KeptObject{object, destroy, gNewest.load(std::memory_order_relaxed)};
    while (!gNewest.compare_exchange_weak(kept->next, kept, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

}  // namespace kept_until_unload_detail

void DestroyObjectsKeptUntilUnload() {
    // An object's destructor may keep another one; that one goes in the next round.
    while (KeptObject* kept = gNewest.exchange(nullptr, std::memory_order_acquire)) {
        while (kept) {
            KeptObject* next = kept->next;
            kept->destroy(kept->object);
            delete kept;
            kept = next;
        }
    }
}

}  // namespace tev
