#pragma once

// Process-wide objects that finalisation may still use. When a host exits without finalising,
// the exit handlers destroy a library's static objects before its unload hook runs (off
// Windows), so such objects must not be static objects with destructors. They are made on
// first use, handed over here, and deleted by the unload hook after finalisation, newest first:
//
//     static Thing* const thing = KeepUntilUnload(new Thing());

namespace tev {

namespace kept_until_unload_detail {
void Keep(void* object, void (*destroy)(void*));
}  // namespace kept_until_unload_detail

// Takes the object over; should that fail for want of memory, it is deleted and the failure passed on.
template <typename T>
T* KeepUntilUnload(T* object) {
    if (!object) return object;
    try {
        kept_until_unload_detail::Keep(object, [](void* kept) { delete static_cast<T*>(kept); });
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

// Deletes every object kept so far, newest first. Only the unload hook calls this.
void DestroyObjectsKeptUntilUnload();

}  // namespace tev
