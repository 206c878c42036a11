#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "platform/RecursiveMutex.h"

// The process-wide registry of named singletons, destroyed by priority (highest first).
class SingletonManager : public Singleton {
public:
    ~SingletonManager() override;
    // Destroys every registered singleton.
    void Shutdown() override;

    // 0 creates the manager when missing, 1 only returns it, 2 destroys it; others act as 1.
    static SingletonManager* GetManager(std::int32_t access);

    // 0 gets or creates, 1 gets only, 2 releases. A null name counts as the empty name.
    Singleton* GetSingleton(SingletonFactory factory, std::int32_t access, const char* name, std::int32_t priority);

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
T* GetRegisteredSingleton(std::int32_t access, const char* name, std::int32_t priority) {
    SingletonManager* manager = SingletonManager::GetManager(access == kSingletonGetOrCreate ? 0 : 1);
    if (!manager) return nullptr;
    return dynamic_cast<T*>(manager->GetSingleton(&MakeSingletonFactory<T>, access, name, priority));
}
