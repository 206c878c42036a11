// How the host's threads share the provider session of the stand-in identity SDK: they call in
// outside the exports' lock, so the session lock must keep them apart as it keeps processes
// apart, and what the process remembers of a renewal must survive a read that raced it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "InterProcessLock.h"
#include "OidcSession.h"
#include "SessionMemory.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using standin::FileRead;
using standin::OidcSession;

TEST(SessionLock, KeepsOutAnotherThreadOfTheSameProcess) {
    testing_support::ScratchFolder folder;
    const std::filesystem::path path = folder.Path() / "oidc-session.lock";
    auto held = standin::LockFile(path, 0);
    ASSERT_TRUE(held);
    std::unique_ptr<standin::InterProcessLock> other;
    std::thread([&] { other = standin::LockFile(path, 50); }).join();
    EXPECT_FALSE(other);
    held.reset();
    std::thread([&] { other = standin::LockFile(path, 0); }).join();
    EXPECT_TRUE(other);
}

OidcSession SessionWith(const std::string& accessToken, const std::string& refreshToken) {
    OidcSession session;
    session.issuer = "https://provider.example";
    session.clientId = "standin-native";
    session.userId = "alice";
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    return session;
}

// The file was renewed from `first` to `written`, then `written` to `held`, which the disk did
// not take; each case is one read of the file that a later call reads the session through.
TEST(SessionMemory, KeepsAnUnwrittenRenewalUntilAReadUnderTheLockShowsItOutdated) {
    const OidcSession first = SessionWith("at-0", "rt-0");
    const OidcSession written = SessionWith("at-1", "rt-1");
    const OidcSession held = SessionWith("at-2", "rt-2");
    const OidcSession another = SessionWith("at-x", "rt-x");
    struct Case {
        const char* name;
        FileRead read;
        std::optional<OidcSession> file;
        bool locked;
        bool overlaid;
        bool keptAfter;
    };
    const Case cases[] = {
        {"the renewal's origin, under the lock", FileRead::kRead, written, true, true, true},
        {"the renewal's origin, without the lock", FileRead::kRead, written, false, true, true},
        {"a read older than the renewal, without the lock", FileRead::kRead, first, false, false, true},
        {"another sign-in, without the lock", FileRead::kRead, another, false, false, true},
        {"nobody signed in, without the lock", FileRead::kMissing, std::nullopt, false, false, true},
        {"another sign-in, under the lock", FileRead::kRead, another, true, false, false},
        {"nobody signed in, under the lock", FileRead::kMissing, std::nullopt, true, false, false},
        {"an unreadable file, under the lock", FileRead::kUnreadable, std::nullopt, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::SessionMemory memory;
        memory.Renewed(first, written, true);
        memory.Renewed(written, held, false);
        OidcSession session = c.file.value_or(OidcSession{});
        EXPECT_EQ(memory.Overlay(c.read, session, c.locked), c.overlaid);
        EXPECT_EQ(session.accessToken, c.overlaid ? held.accessToken : c.file.value_or(OidcSession{}).accessToken);
        OidcSession later = written;
        EXPECT_EQ(memory.Overlay(FileRead::kRead, later, true), c.keptAfter);
        EXPECT_EQ(later.refreshToken, c.keptAfter ? held.refreshToken : written.refreshToken);
        EXPECT_TRUE(memory.Spent(first.refreshToken));
        EXPECT_TRUE(memory.Spent(written.refreshToken));
    }
}

}  // namespace

}  // namespace tev
