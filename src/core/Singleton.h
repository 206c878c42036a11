#pragma once

#include <cstdint>
#include <string>

namespace tev {

// Base of every object the registry keeps; the registry sets name and priority.
class Singleton {
public:
    virtual ~Singleton() = default;
    // Called by the registry just before it deletes the instance.
    virtual void Shutdown() {}

    const std::string& GetName() const { return name_; }
    std::int32_t GetPriority() const { return priority_; }
    void SetName(const std::string& name) { name_ = name; }
    void SetPriority(std::int32_t priority) { priority_ = priority; }

private:
    std::string name_;
    std::int32_t priority_ = 0;
};

// The mode of the registry's accessors.
enum class SingletonAccess : std::int32_t {
    kGetOrCreate = 0,
    kGetExisting = 1,
    kDestroy = 2,  // destroys the manager, or releases a named singleton
};

enum SingletonOperation : std::int32_t {
    kSingletonCreate = 0,
    kSingletonDispose = 2,
};

// Create: return the slot's instance, constructing and storing it when empty.
// Dispose: return what the registry should still delete, or null.
using SingletonFactory = Singleton* (*)(Singleton** slot, std::int32_t operation);

// The factory every class of this library uses: it constructs T and leaves deletion to
// the registry.
template <typename T>
Singleton* MakeSingletonFactory(Singleton** slot, std::int32_t operation) {
    if (operation == kSingletonCreate && !*slot) *slot = static_cast<Singleton*>(new T());
    return *slot;
}

}  // namespace tev
