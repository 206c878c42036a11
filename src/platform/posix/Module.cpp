#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/LastError.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/TextConversion.h"

namespace platform {

namespace {

// Windows numbering, so callers treat a failed load or lookup alike on both targets.
constexpr std::uint32_t kModuleNotFound = 126;
constexpr std::uint32_t kProcedureNotFound = 127;

std::string LoaderReason() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

}  // namespace

ModuleHandle LoadModule(const std::u16string& path, std::string* reason) {
    dlerror();
    void* module = dlopen(ConvertUtf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const std::string loaderReason = LoaderReason();
        SetThreadLastError(kModuleNotFound, loaderReason);
        if (reason) *reason = loaderReason;
    }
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
    if (module) dlclose(module);
}

namespace {

// The main program's entry has an empty name; a library's is the path it was loaded by, links
// kept as they are, so that what lies beside a library is looked for beside that name, as on
// Windows. A relative name can only be taken against the current folder.
std::u16string LinkMapFilePath(const link_map* map) {
    if (!map) return {};
    if (!map->l_name || !map->l_name[0]) return HostExecutablePath();
    const std::u16string path = ConvertUtf8ToUtf16(map->l_name);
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
