#include "support/StateFaults.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <cstdint>
#include <vector>

namespace testing_support {

namespace {

constexpr char kNoMount[] = "a Windows program cannot mount a file system over a folder";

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

std::unique_ptr<ScopedMount> MountSmallDisk(const std::filesystem::path&, std::size_t, std::string& why) {
    why = kNoMount;
    return nullptr;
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
