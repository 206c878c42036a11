#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/SingletonManager.h"

namespace tev {

namespace {

constexpr SingletonAccess kGetOrCreate = SingletonAccess::kGetOrCreate;
constexpr SingletonAccess kGetExisting = SingletonAccess::kGetExisting;
constexpr SingletonAccess kDestroy = SingletonAccess::kDestroy;

std::vector<std::string> gEvents;
std::atomic<int> gConstructions{0};

class Recorder : public Singleton {
public:
    Recorder() { ++gConstructions; }
    void Shutdown() override { gEvents.push_back("shutdown " + GetName()); }
    ~Recorder() override { gEvents.push_back("delete " + GetName()); }
};

Singleton* RecorderFactory(Singleton** slot, std::int32_t operation) {
    return MakeSingletonFactory<Recorder>(slot, operation);
}

Singleton* NullFactory(Singleton**, std::int32_t) { return nullptr; }

// A factory whose construction asks the registry for another singleton.
class Dependent : public Singleton {
public:
    Dependent() {
        inner = SingletonManager::GetManager(kGetOrCreate)->GetSingleton(&RecorderFactory, kGetOrCreate, "inner", 1);
    }
    Singleton* inner = nullptr;
};

// Fills its slot, then takes its time before returning, so that others ask meanwhile.
std::atomic<bool> gSlotFilled{false};
Singleton* SlowFactory(Singleton** slot, std::int32_t operation) {
    if (operation == kSingletonCreate && !*slot) {
        *slot = new Recorder();
        gSlotFilled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return *slot;
}

Singleton* ThrowingFactory(Singleton**, std::int32_t operation) {
    if (operation == kSingletonCreate) throw std::runtime_error("cannot make it");
    return nullptr;
}

class SingletonRegistry : public testing::Test {
protected:
    void SetUp() override {
        SingletonManager::GetManager(kDestroy);
        gEvents.clear();
        gConstructions = 0;
        gSlotFilled = false;
    }
    void TearDown() override { SingletonManager::GetManager(kDestroy); }
};

TEST_F(SingletonRegistry, ManagerIsCreatedOnlyByModeZero) {
    EXPECT_EQ(SingletonManager::GetManager(kGetExisting), nullptr);
    EXPECT_EQ(SingletonManager::GetManager(static_cast<SingletonAccess>(7)), nullptr);
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(SingletonManager::GetManager(kGetOrCreate), manager);
    EXPECT_EQ(SingletonManager::GetManager(kGetExisting), manager);
    EXPECT_EQ(SingletonManager::GetManager(kDestroy), nullptr);
    EXPECT_EQ(SingletonManager::GetManager(kGetExisting), nullptr);
    EXPECT_EQ(SingletonManager::GetManager(kDestroy), nullptr);
}

TEST_F(SingletonRegistry, CreatesOnceAndKeepsTheFirstNameAndPriority) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "one", 5), nullptr);
    Singleton* first = manager->GetSingleton(&RecorderFactory, kGetOrCreate, "one", 5);
    Singleton* second = manager->GetSingleton(&RecorderFactory, kGetOrCreate, "one", 9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(gConstructions, 1);
    EXPECT_EQ(first->GetName(), "one");
    EXPECT_EQ(first->GetPriority(), 5);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "one", 0), first);
}

TEST_F(SingletonRegistry, ReleaseShutsDownAndDeletesThenRecreates) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    manager->GetSingleton(&RecorderFactory, kGetOrCreate, "one", 1);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kDestroy, "one", 1), nullptr);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown one", "delete one"}));
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "one", 1), nullptr);
    EXPECT_NE(manager->GetSingleton(&RecorderFactory, kGetOrCreate, "one", 1), nullptr);
    EXPECT_EQ(gConstructions, 2);
}

TEST_F(SingletonRegistry, DestroysByPriorityThenByName) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    manager->GetSingleton(&RecorderFactory, kGetOrCreate, "low", 1);
    manager->GetSingleton(&RecorderFactory, kGetOrCreate, "zeta", 50);
    manager->GetSingleton(&RecorderFactory, kGetOrCreate, "high", 100);
    manager->GetSingleton(&RecorderFactory, kGetOrCreate, "alpha", 50);
    SingletonManager::GetManager(kDestroy);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown high", "delete high", "shutdown alpha", "delete alpha",
                                                 "shutdown zeta", "delete zeta", "shutdown low", "delete low"}));
}

TEST_F(SingletonRegistry, FailedCreationLeavesNothingAndIsRetried) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    EXPECT_EQ(manager->GetSingleton(&NullFactory, kGetOrCreate, "broken", 1), nullptr);
    EXPECT_EQ(manager->GetSingleton(nullptr, kGetOrCreate, "broken", 1), nullptr);
    EXPECT_NE(manager->GetSingleton(&RecorderFactory, kGetOrCreate, "broken", 1), nullptr);
}

TEST_F(SingletonRegistry, NullNameIsTheEmptyName) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    Singleton* unnamed = manager->GetSingleton(&RecorderFactory, kGetOrCreate, nullptr, 1);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "", 1), unnamed);
}

TEST_F(SingletonRegistry, FactoryMayAskForAnotherSingleton) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    auto* outer =
        dynamic_cast<Dependent*>(manager->GetSingleton(&MakeSingletonFactory<Dependent>, kGetOrCreate, "outer", 2));
    ASSERT_NE(outer, nullptr);
    EXPECT_NE(outer->inner, nullptr);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "inner", 1), outer->inner);
}

TEST_F(SingletonRegistry, AFactoryThatThrowsLeavesTheNameToBeMadeAndReleasedAgain) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    EXPECT_THROW(manager->GetSingleton(&ThrowingFactory, kGetOrCreate, "fragile", 1), std::runtime_error);
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "fragile", 1), nullptr);
    ASSERT_NE(manager->GetSingleton(&RecorderFactory, kGetOrCreate, "fragile", 1), nullptr);
    // A release that is not forced steps back only while another operation is in flight.
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kDestroy, "fragile", 1), nullptr);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown fragile", "delete fragile"}));
    EXPECT_EQ(manager->GetSingleton(&RecorderFactory, kGetExisting, "fragile", 1), nullptr);
}

TEST_F(SingletonRegistry, ConcurrentRequestsSeeAnInstanceOnlyOnceItIsNamed) {
    SingletonManager* manager = SingletonManager::GetManager(kGetOrCreate);
    std::thread creator([manager] { manager->GetSingleton(&SlowFactory, kGetOrCreate, "slow", 7); });
    while (!gSlotFilled) std::this_thread::yield();
    // The factory has filled its slot but the registry has not named the instance yet.
    Singleton* existing = manager->GetSingleton(&SlowFactory, kGetExisting, "slow", 7);
    const std::string nameSeen = existing ? existing->GetName() : "";
    Singleton* waited = manager->GetSingleton(&SlowFactory, kGetOrCreate, "slow", 7);
    creator.join();
    EXPECT_EQ(existing, nullptr) << "handed out while named \"" << nameSeen << "\"";
    ASSERT_NE(waited, nullptr);
    EXPECT_EQ(waited->GetName(), "slow");
    EXPECT_EQ(waited->GetPriority(), 7);
    EXPECT_EQ(gConstructions, 1);
}

TEST_F(SingletonRegistry, ConcurrentFirstRequestsShareOneInstance) {
    std::vector<std::thread> threads;
    std::vector<Singleton*> seen(16, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            seen[i] =
                SingletonManager::GetManager(kGetOrCreate)->GetSingleton(&RecorderFactory, kGetOrCreate, "shared", 1);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(gConstructions, 1);
    for (Singleton* instance : seen) EXPECT_EQ(instance, seen[0]);
}

}  // namespace

}  // namespace tev
