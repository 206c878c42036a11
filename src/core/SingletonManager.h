#pragma once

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

    std::map<std::string, std::unique_ptr<Entry>> entries_;
    platform::RecursiveMutex lock_;
};

// The manager's singleton of the given name cast back to its class, or null.
template <typename T>
T* GetRegisteredSingleton(SingletonAccess access, const char* name, std::int32_t priority) {
    SingletonManager* manager = SingletonManager::GetManager(
        access == SingletonAccess::kGetOrCreate ? SingletonAccess::kGetOrCreate : SingletonAccess::kGetExisting);
    if (!manager) return nullptr;
    return dynamic_cast<T*>(manager->GetSingleton(&MakeSingletonFactory<T>, access, name, priority));
}

}  // namespace tev
