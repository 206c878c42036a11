#pragma once

#include <windows.h>

// A security descriptor whose access list gives the current user full access and names nobody
// else, with nothing inherited from the folder above.
namespace standin {

class UserOnlyAccess {
public:
    // inheritable: also for what is made inside (a folder's).
    explicit UserOnlyAccess(bool inheritable = false);
    ~UserOnlyAccess();
    UserOnlyAccess(const UserOnlyAccess&) = delete;
    UserOnlyAccess& operator=(const UserOnlyAccess&) = delete;

    // Null when the user's identity could not be had.
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace standin
