/*
 * Builds the security attributes that limit a new file or folder to the current user. The
 * constructor reads the user's SID from the process token, puts it into an SDDL string and has
 * Windows turn that into a descriptor, which the object owns until its destructor frees it. If a
 * step fails, the descriptor stays null and Attributes() answers null.
 */
#include "UserOnlyAccess.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

namespace {

std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This first call is meant to fail: it only reports the buffer size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::wstring text;
    if (size > 0 && size < 4096) {
        std::vector<std::uint8_t> buffer(size);
        LPWSTR sid = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

}  // namespace

UserOnlyAccess::UserOnlyAccess(bool inheritable) {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return;
    // "P": protected, nothing inherited; "OICI": passed on to files and folders made inside.
    const std::wstring text = std::wstring(L"D:P(A;") + (inheritable ? L"OICI" : L"") + L";FA;;;" + sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
        descriptor_ = nullptr;
    // FALSE keeps child processes from inheriting handles opened with these attributes.
    attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, descriptor_, FALSE};
}

UserOnlyAccess::~UserOnlyAccess() {
    if (descriptor_) LocalFree(descriptor_);
}

}  // namespace standin
