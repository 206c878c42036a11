#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/LastError.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/posix/NativePath.h"

namespace platform {

namespace {

std::string LoaderReason() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

// A module loaded from a held file, and the descriptor whose name the loader knows it by.
struct HeldModule {
    ModuleHandle module;
    int descriptor;
    std::string name;     // /proc/self/fd/N
    std::u16string path;  // the path that was held
};

struct HeldModules {
    std::mutex mutex;
    std::vector<HeldModule> entries;
};

// Never destroyed: libraries are unloaded from static destructors too.
HeldModules& Held() {
    static HeldModules* held = new HeldModules;
    return *held;
}

// Whether any module was loaded from a held file, so that a library that holds none makes no
// table to lose when it is unloaded itself.
std::atomic<bool> gAnyModuleHeld{false};

// The path that was held for a loader name of the form /proc/self/fd/N; empty for others.
std::u16string HeldPathOf(const char* loaderName) {
    // Other names are never held; asking would make the table in a library that holds nothing,
    // and it would be lost when that library is unloaded.
    static constexpr char kHeldPrefix[] = "/proc/self/fd/";
    if (!loaderName || std::strncmp(loaderName, kHeldPrefix, sizeof kHeldPrefix - 1) != 0) return {};
    HeldModules& held = Held();
    std::lock_guard lock(held.mutex);
    for (const HeldModule& entry : held.entries)
        if (entry.name == loaderName) return entry.path;
    return {};
}

// A failed load, as the loader reports one: code 126 and the reason.
ModuleHandle LoadFailed(const std::string& loaderReason, std::string* reason) {
    SetThreadLastError(kModuleNotFound, loaderReason);
    if (reason) *reason = loaderReason;
    return nullptr;
}

ModuleHandle OpenModule(const std::string& nativePath, std::string* reason) {
    dlerror();
    void* module = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return LoadFailed(LoaderReason(), reason);
    return module;
}

}  // namespace

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    std::string name = ToNativePath(path);
    // The loader would look for a bare name in the system's folders, not where it was checked.
    if (name.find('/') == std::string::npos) name = "./" + name;
    // Checked on the open file, which opening never waits for: the loader's own open of a
    // named pipe would wait for a writer, and it reads whatever a device gives.
    const HeldFile file(FromNativePath(name));
    if (!file.IsHeld()) return LoadFailed(name + ": " + file.Failure(), reason);
    // Loaded by its name, not the held one, so that the library finds what lies beside it
    // ($ORIGIN) and is known by that name.
    return OpenModule(name, reason);
}

ModuleHandle LoadHeldModule(HeldFile& file, std::string* reason) {
    if (!file.IsHeld()) return LoadFailed(ToNativePath(file.Path()) + ": " + file.Failure(), reason);
    // Not under the lock: the library's constructors may load or unload modules themselves.
    ModuleHandle module = OpenModule(ToNativePath(file.HeldPath()), reason);
    if (!module) return nullptr;
    const int descriptor = static_cast<int>(file.Release() - 1);
    HeldModules& held = Held();
    std::lock_guard lock(held.mutex);
    held.entries.push_back({module, descriptor, ToNativePath(file.HeldPath()), file.Path()});
    gAnyModuleHeld.store(true);
    return module;
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    dlerror();
    void* symbol = dlsym(module, name);
    // Like GetProcAddress, a missing name becomes the thread's last error, with dlsym's reason.
    if (!symbol) SetThreadLastError(kProcedureNotFound, LoaderReason());
    return symbol;
}

void UnloadModule(ModuleHandle module) {
    if (!module) return;
    dlclose(module);
    if (!gAnyModuleHeld.load()) return;
    HeldModules& held = Held();
    std::vector<std::string> names;
    {
        std::lock_guard lock(held.mutex);
        for (const HeldModule& entry : held.entries)
            if (entry.module == module) names.push_back(entry.name);
    }
    // A module that another reference (or the loader itself) keeps loaded keeps its
    // descriptors. Asked outside the lock, since the answer's release may unload a library.
    std::vector<std::string> gone;
    for (const std::string& name : names) {
        if (void* still = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD))
            dlclose(still);
        else
            gone.push_back(name);
    }
    if (gone.empty()) return;
    std::lock_guard lock(held.mutex);
    std::erase_if(held.entries, [&](const HeldModule& entry) {
        if (entry.module != module || std::find(gone.begin(), gone.end(), entry.name) == gone.end()) return false;
        close(entry.descriptor);
        return true;
    });
}

namespace {

// The main program's entry has an empty name; a library's is the path it was loaded by, links
// kept as they are, so that what lies beside a library is looked for beside that name, as on
// Windows. A relative name can only be taken against the current folder.
std::u16string LinkMapFilePath(const link_map* map) {
    if (!map) return {};
    if (!map->l_name || !map->l_name[0]) return HostExecutablePath();
    if (std::u16string held = HeldPathOf(map->l_name); !held.empty()) return held;
    std::u16string path = FromNativePath(map->l_name);
    if (path.front() == u'/') return path;
    const std::u16string folder = CurrentDirectory();
    return folder.empty() ? std::u16string() : folder + u'/' + path;
}

}  // namespace

std::u16string ModuleFilePath(ModuleHandle module) {
    if (!module) return HostExecutablePath();
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return {};
    return LinkMapFilePath(map);
}

std::u16string ModuleFilePathContaining(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    return LinkMapFilePath(map);
}

}  // namespace platform
