#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sso/SafeCryptor.h"

namespace tev {

namespace {

using Quandrel::WebServices::IRsaCryptor;
using Quandrel::WebServices::SafeCryptor;

// Answers each slot with its own number and notices when two calls are inside it at once.
class OverlapDetectingCryptor : public IRsaCryptor {
public:
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> calls{0};
    std::size_t lastLength = 0;
    std::size_t lastCapacity = 0;
    std::function<void()> duringSign;

    std::size_t GetBlockSize() override {
        Enter(0, 0);
        return 1;
    }
    bool Sign(const std::uint8_t*, std::size_t length, std::uint8_t*, std::size_t capacity,
              std::size_t& written) override {
        Enter(length, capacity);
        if (duringSign) duringSign();
        written = 2;
        return true;
    }
    bool Verify(const std::uint8_t*, std::size_t length, const std::uint8_t*, std::size_t signatureLength) override {
        Enter(length, signatureLength);
        return false;
    }
    bool RsaEncrypt(const std::uint8_t*, std::size_t length, std::uint8_t*, std::size_t capacity,
                    std::size_t& written) override {
        return Produce(length, capacity, written, 4);
    }
    bool RsaDecrypt(const std::uint8_t*, std::size_t length, std::uint8_t*, std::size_t capacity,
                    std::size_t& written) override {
        return Produce(length, capacity, written, 5);
    }
    bool AesEncrypt(const std::uint8_t*, std::size_t length, std::uint8_t*, std::size_t capacity,
                    std::size_t& written) override {
        return Produce(length, capacity, written, 6);
    }
    bool AesDecrypt(const std::uint8_t*, std::size_t length, std::uint8_t*, std::size_t capacity,
                    std::size_t& written) override {
        return Produce(length, capacity, written, 7);
    }
    bool ComputeHmacSha1(const std::uint8_t*, std::size_t keyLength, const std::uint8_t*, std::uint32_t dataLength,
                         std::uint8_t*, std::size_t& written) override {
        return Produce(keyLength, dataLength, written, 8);
    }
    std::uint32_t GetLastErrorText(char*, std::size_t capacity) override {
        Enter(0, capacity);
        return 9;
    }

private:
    void Enter(std::size_t length, std::size_t capacity) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        lastLength = length;
        lastCapacity = capacity;
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
        ++calls;
        inside.fetch_sub(1);
    }
    bool Produce(std::size_t length, std::size_t capacity, std::size_t& written, std::size_t slot) {
        Enter(length, capacity);
        written = slot;
        return true;
    }
};

struct Guarded {
    std::shared_ptr<OverlapDetectingCryptor> inner = std::make_shared<OverlapDetectingCryptor>();
    SafeCryptor safe{inner};
};

// Calls every slot once; true when each answered with its own number.
bool CallEverySlot(IRsaCryptor& cryptor) {
    std::uint8_t bytes[4] = {};
    std::size_t written = 0;
    bool ok = cryptor.GetBlockSize() == 1;
    ok = cryptor.Sign(bytes, 3, bytes, 4, written) && written == 2 && ok;
    ok = !cryptor.Verify(bytes, 3, bytes, 4) && ok;
    ok = cryptor.RsaEncrypt(bytes, 3, bytes, 4, written) && written == 4 && ok;
    ok = cryptor.RsaDecrypt(bytes, 3, bytes, 4, written) && written == 5 && ok;
    ok = cryptor.AesEncrypt(bytes, 3, bytes, 4, written) && written == 6 && ok;
    ok = cryptor.AesDecrypt(bytes, 3, bytes, 4, written) && written == 7 && ok;
    ok = cryptor.ComputeHmacSha1(bytes, 3, bytes, 4, bytes, written) && written == 8 && ok;
    ok = cryptor.GetLastErrorText(nullptr, 4) == 9 && ok;
    return ok;
}

TEST(SafeCryptor, ForwardsEverySlotWithItsArgumentsAndResult) {
    Guarded guarded;
    EXPECT_TRUE(CallEverySlot(guarded.safe));
    EXPECT_EQ(guarded.inner->calls, 9);
    std::uint8_t bytes[4] = {};
    std::size_t written = 0;
    guarded.safe.AesDecrypt(bytes, 31, bytes, 47, written);
    EXPECT_EQ(guarded.inner->lastLength, 31u);
    EXPECT_EQ(guarded.inner->lastCapacity, 47u);
}

TEST(SafeCryptor, ConcurrentCallsReachTheCryptorOneAtATime) {
    Guarded guarded;
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::atomic<bool> start{false};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!start) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                if (!CallEverySlot(guarded.safe)) ++wrongAnswers;
            }
        });
    }
    start = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(guarded.inner->overlapped);
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(guarded.inner->calls, kThreads * kRounds * 9);
}

TEST(SafeCryptor, AnOperationMayCallBackIntoItOnTheSameThread) {
    Guarded guarded;
    std::size_t nested = 0;
    guarded.inner->duringSign = [&] { nested = guarded.safe.GetBlockSize(); };
    std::uint8_t bytes[4] = {};
    std::size_t written = 0;
    EXPECT_TRUE(guarded.safe.Sign(bytes, 1, bytes, 4, written));
    EXPECT_EQ(nested, 1u);
}

TEST(SafeCryptor, RefusesToGuardNothing) { EXPECT_THROW(SafeCryptor(nullptr), std::invalid_argument); }

}  // namespace

}  // namespace tev
