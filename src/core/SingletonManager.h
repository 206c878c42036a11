#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "platform/RecursiveMutex.h"

namespace tev {

// The process-wide registry of named singletons, destroyed by priority (highest first).
class SingletonManager : public Singleton {
public:
    ~SingletonManager() override;
    // Destroys every registered singleton.
    void Shutdown() override;

    // kGetOrCreate creates the manager when missing, kGetExisting only returns it, kDestroy
    // destroys it; a value outside the three acts as kGetExisting.
    static SingletonManager* GetManager(SingletonAccess access);

    // kDestroy releases the named singleton. A null name counts as the empty name.
    Singleton* GetSingleton(SingletonFactory factory, SingletonAccess access, const char* name, std::int32_t priority);

    // Moves on before any singleton or the manager itself is destroyed, so that what a thread
    // remembers of an older generation is looked up again.
    static std::uint64_t Generation() { return generation_.load(std::memory_order_acquire); }

private:
    struct Entry {
        Singleton* instance = nullptr;
        SingletonFactory factory = nullptr;
        std::unique_ptr<platform::RecursiveMutex> lock;
        std::int32_t inFlight = 0;
    };

    SingletonManager() = default;
    Singleton* Create(const char* name, SingletonFactory factory, std::int32_t priority);
    void Release(Singleton* instance, bool force);
    void DestroyEntry(Entry* entry, bool force);

    static void NextGeneration() { generation_.fetch_add(1, std::memory_order_acq_rel); }

    std::map<std::string, std::unique_ptr<Entry>> entries_;
    platform::RecursiveMutex lock_;
    inline static std::atomic<std::uint64_t> generation_{1};
};

// What one thread found when it last looked a singleton up. Trivially destructible, since it
// lives in thread_local storage: glibc keeps a library loaded until every thread that ran a
// thread_local destructor of it has ended.
struct RememberedSingleton {
    std::uint64_t generation = 0;
    const char* name = nullptr;
    void* instance = nullptr;
};

// The manager's singleton of the given name cast back to its class, or null. Each thread
// remembers what it found, so that the lookups of every message take no lock; a destruction
// anywhere makes every thread look up again. A lookup that finds nothing is not remembered.
template <typename T>
T* GetRegisteredSingleton(SingletonAccess access, const char* name, std::int32_t priority) {
    static thread_local RememberedSingleton remembered;
    const bool remembers = access == SingletonAccess::kGetOrCreate || access == SingletonAccess::kGetExisting;
    // Read before the lookup: a destruction that overlaps it leaves an older generation behind.
    const std::uint64_t generation = SingletonManager::Generation();
    if (remembers && remembered.generation == generation && remembered.name == name && remembered.instance)
        return static_cast<T*>(remembered.instance);
    SingletonManager* manager = SingletonManager::GetManager(
        access == SingletonAccess::kGetOrCreate ? SingletonAccess::kGetOrCreate : SingletonAccess::kGetExisting);
    if (!manager) return nullptr;
    T* found = dynamic_cast<T*>(manager->GetSingleton(&MakeSingletonFactory<T>, access, name, priority));
    if (found && remembers) remembered = RememberedSingleton{generation, name, found};
    return found;
}

}  // namespace tev
