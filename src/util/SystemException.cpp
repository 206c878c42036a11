/*
 * Turns a numeric system exception code into a C++ exception with a readable message. The
 * constructor looks the code up in NameOf and formats the text once into the object's own array,
 * so what() merely returns a pointer and cannot fail.
 */
#include "util/SystemException.h"

#include <cstdio>
#include <utility>

namespace tev {

namespace {

const char* NameOf(std::uint32_t code) {
    switch (code) {
        case 0xC0000005:
            return "access violation";
        case 0xC0000006:
            return "in-page error";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC0000096:
            return "privileged instruction";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC0000095:
            return "integer overflow";
        case 0x80000002:
            return "datatype misalignment";
        case 0xC06D007E:
            return "module not found";
        case 0xC06D007F:
            return "procedure not found";
        default:
            return nullptr;
    }
}

}  // namespace

SystemException::SystemException(std::uint32_t code) : code_(code) {
    // The name is null for a code not listed. The longest listed name gives 54 characters, well
    // within text_.
    const char* name = NameOf(code);
    if (name)
        std::snprintf(text_, sizeof text_, "System exception 0x%08X (%s)", static_cast<unsigned>(code), name);
    else
        std::snprintf(text_, sizeof text_, "System exception 0x%08X", static_cast<unsigned>(code));
}

SystemException::SystemException(std::uint32_t code, std::string detail) : SystemException(code) {
    // Kept apart from the message: what() does not include it.
    detail_ = std::move(detail);
}

}  // namespace tev
