#include "support/StateFaults.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "support/UnixSideProgram.h"

namespace testing_support {

namespace {

constexpr char kNoMount[] = "a Windows program cannot mount a file system over a folder";

// Whether the folder is on a file system of exactly that size (a small disk's, which no other
// has). Named with its separator: Windows would give the drive's size for the folder without.
bool OnDiskOfSize(const std::filesystem::path& folder, std::size_t bytes) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder / "", error);
    return !error && space.capacity == bytes;
}

// Under Wine the Unix side's mount and umount cannot be waited for: what they did shows in the
// folder's size instead.
bool RunUntil(const std::string& program, const std::vector<std::string>& arguments,
              const std::filesystem::path& folder, std::size_t bytes, bool mounted) {
    if (!StartUnixSideProgram(program, arguments)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (OnDiskOfSize(folder, bytes) != mounted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class UnixSideMount : public ScopedMount {
public:
    UnixSideMount(std::filesystem::path folder, std::string unixFolder, std::size_t bytes)
        : folder_(std::move(folder)), unixFolder_(std::move(unixFolder)), bytes_(bytes) {}
    // Lazily: a handle still open inside must not keep it mounted.
    ~UnixSideMount() override { RunUntil("/bin/umount", {"-l", unixFolder_}, folder_, bytes_, false); }

private:
    std::filesystem::path folder_;
    std::string unixFolder_;
    std::size_t bytes_;
};

std::vector<std::uint8_t> CurrentUserSid() {
    std::vector<std::uint8_t> sid;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const auto* bytes = static_cast<const std::uint8_t*>(user);
        sid.assign(bytes, bytes + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

}  // namespace

// Under Wine, with the Unix side's mount (as root, as off Windows).
std::unique_ptr<ScopedMount> MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes, std::string& why) {
    if (const auto reason = UnixSideUnavailable()) {
        why = *reason;
        return nullptr;
    }
    std::filesystem::create_directories(folder);
    const std::string unixFolder = UnixSidePath(std::filesystem::absolute(folder));
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (unixFolder.empty() ||
        !RunUntil("/bin/mount", {"-t", "tmpfs", "-o", options, "tmpfs", unixFolder}, folder, bytes, true)) {
        // A mount that shows late is taken back all the same.
        if (!unixFolder.empty()) {
            const UnixSideMount late(folder, unixFolder, bytes);
        }
        why = "the Unix side could not mount a file system over the folder (that takes root)";
        return nullptr;
    }
    return std::make_unique<UnixSideMount>(folder, unixFolder, bytes);
}

std::unique_ptr<ScopedMount> MountReadOnly(const std::filesystem::path&, std::string& why) {
    why = kNoMount;
    return nullptr;
}

bool OnlyTheUserMayAccess(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::vector<std::uint8_t> user = CurrentUserSid();
    std::uint8_t system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    // The system itself reads every file; Wine names it in every access list it reports.
    const bool systemKnown = CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
    bool onlyUser = dacl != nullptr && !user.empty() && systemKnown && dacl->AceCount > 0;
    for (DWORD i = 0; onlyUser && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        PSID sid = GetAce(dacl, i, &ace) ? &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart : nullptr;
        onlyUser = sid && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                   (EqualSid(sid, user.data()) || EqualSid(sid, system));
    }
    LocalFree(descriptor);
    return onlyUser;
}

int RunAsAnotherUser(const std::vector<std::string>&, std::string& why) {
    why = "the tests have no second Windows user";
    return -1;
}

}  // namespace testing_support
