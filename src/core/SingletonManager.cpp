#include "core/SingletonManager.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "core/KeptUntilUnload.h"

namespace tev {

namespace {

std::atomic<SingletonManager*> gManager{nullptr};

// Finalisation at unload still takes this mutex, so it is no static object with a destructor
// but is kept until the unload hook has finalised.
platform::RecursiveMutex& ProcessMutex() {
    static platform::RecursiveMutex* const mutex = KeepUntilUnload(new platform::RecursiveMutex());
    return *mutex;
}

// Made at load, so that it exists before any thread can race for the manager.
[[maybe_unused]] const bool gProcessMutexMadeAtLoad = (ProcessMutex(), true);

}  // namespace

SingletonManager::~SingletonManager() = default;

SingletonManager* SingletonManager::GetManager(SingletonAccess access) {
    if (access == SingletonAccess::kGetOrCreate) {
        SingletonManager* manager = gManager.load(std::memory_order_acquire);
        if (manager) return manager;
        std::lock_guard guard(ProcessMutex());
        manager = gManager.load(std::memory_order_acquire);
        if (!manager) {
            manager = new SingletonManager();
            gManager.store(manager, std::memory_order_release);
        }
        return manager;
    }
    if (access == SingletonAccess::kDestroy) {
        if (!gManager.load(std::memory_order_acquire)) return nullptr;
        std::lock_guard guard(ProcessMutex());
        SingletonManager* manager = gManager.load(std::memory_order_acquire);
        if (manager) {
            manager->Shutdown();
            // Unpublished first: a first use arriving now takes the mutex and waits for a new
            // manager instead of being handed the one being deleted.
            gManager.store(nullptr, std::memory_order_release);
            delete manager;
        }
        return nullptr;
    }
    return gManager.load(std::memory_order_acquire);
}

Singleton* SingletonManager::GetSingleton(SingletonFactory factory, SingletonAccess access, const char* name,
                                          std::int32_t priority) {
    const std::string key = name ? name : "";
    Singleton* instance = nullptr;
    {
        std::lock_guard guard(lock_);
        auto found = entries_.find(key);
        if (found != entries_.end()) instance = found->second->instance;
    }
    if (access == SingletonAccess::kGetOrCreate) return instance ? instance : Create(name, factory, priority);
    if (access == SingletonAccess::kDestroy) {
        Release(instance, false);
        return nullptr;
    }
    return instance;
}

Singleton* SingletonManager::Create(const char* name, SingletonFactory factory, std::int32_t priority) {
    if (!factory) return nullptr;
    Entry* entry = nullptr;
    {
        std::lock_guard guard(lock_);
        std::unique_ptr<Entry>& slot = entries_[name ? name : ""];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
        if (entry->instance) return entry->instance;
        if (!entry->lock) entry->lock = std::make_unique<platform::RecursiveMutex>();
        ++entry->inFlight;
    }
    // Lowered however the creation ends, or later non-forced releases would take this
    // operation for one still running and leave the instance alive.
    struct InFlight {
        SingletonManager& manager;
        Entry& entry;
        ~InFlight() {
            std::lock_guard guard(manager.lock_);
            --entry.inFlight;
        }
    } inFlight{*this, *entry};
    {
        // The factory runs without the manager's lock so that it may ask for other singletons.
        std::lock_guard guard(*entry->lock);
        if (!entry->instance) {
            // The factory fills a slot of its own: others read the entry under the manager's
            // lock and must not see the instance before it is named.
            Singleton* made = nullptr;
            if (Singleton* created = factory(&made, kSingletonCreate)) {
                if (name) created->SetName(name);
                created->SetPriority(priority);
                std::lock_guard published(lock_);
                entry->instance = created;
                entry->factory = factory;
            }
        }
    }
    std::lock_guard guard(lock_);
    return entry->instance;
}

void SingletonManager::Release(Singleton* instance, bool force) {
    if (!instance) return;
    Entry* entry = nullptr;
    {
        std::lock_guard guard(lock_);
        for (auto& [entryName, candidate] : entries_) {
            if (candidate->instance == instance) {
                entry = candidate.get();
                ++entry->inFlight;
                break;
            }
        }
    }
    if (entry) DestroyEntry(entry, force);
}

void SingletonManager::DestroyEntry(Entry* entry, bool force) {
    {
        std::lock_guard guard(lock_);
        if (entry->inFlight >= 2 && !force) {
            --entry->inFlight;
            return;
        }
    }
    {
        // The instance stays visible while it shuts down, so that it may still reach itself and
        // the others; it is cleared under the manager's lock, as every reader holds that lock.
        std::lock_guard guard(*entry->lock);
        if (Singleton* instance = entry->instance) {
            Singleton* remaining = entry->factory ? entry->factory(&instance, kSingletonDispose) : instance;
            if (remaining) {
                remaining->Shutdown();
                delete remaining;
            }
            std::lock_guard cleared(lock_);
            entry->instance = nullptr;
        }
    }
    std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.get() != entry) continue;
        --entry->inFlight;
        if (entry->inFlight <= 0 || force) entries_.erase(it);
        return;
    }
}

void SingletonManager::Shutdown() {
    std::vector<Singleton*> ordered;
    {
        std::lock_guard guard(lock_);
        for (auto& [entryName, entry] : entries_) {
            Singleton* instance = entry->instance;
            if (!instance) continue;
            auto position = ordered.begin();
            while (position != ordered.end() && (*position)->GetPriority() >= instance->GetPriority()) ++position;
            ordered.insert(position, instance);
        }
    }
    for (Singleton* instance : ordered) Release(instance, true);
    // Entries whose creation failed hold no instance; they go with the manager.
    std::lock_guard guard(lock_);
    entries_.clear();
}

}  // namespace tev
