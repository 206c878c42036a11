#include <stdio.h>
#include <sys/mman.h>

#include "support/Faults.h"

namespace testing_support {

// A page mapped from an empty file: reading it is a bus error.
const volatile char* BusErrorAddress() {
    static FILE* const file = tmpfile();
    static const volatile char* const address = []() -> const volatile char* {
        if (!file) return nullptr;
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fileno(file), 0);
        return page == MAP_FAILED ? nullptr : static_cast<const volatile char*>(page);
    }
    ();
    return address;
}

}  // namespace testing_support
