#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/TextConversion.h"
#include "support/TestEnvironment.h"

namespace testing_support {

namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The C run-time keeps its own copy of the environment (read by getenv and the time-zone
// functions), so both copies are changed.
void Change(const std::string& name, const wchar_t* value) {
    const std::u16string wideName = platform::ConvertUtf8ToUtf16(name);
    SetEnvironmentVariableW(Wide(wideName), value);
    _wputenv_s(Wide(wideName), value ? value : L"");
}

}  // namespace

void SetEnvironment(const std::string& name, const std::string& value) {
    const std::u16string wideValue = platform::ConvertUtf8ToUtf16(value);
    Change(name, Wide(wideValue));
}

std::optional<std::string> GetEnvironment(const std::string& name) {
    const std::u16string wideName = platform::ConvertUtf8ToUtf16(name);
    const DWORD size = GetEnvironmentVariableW(Wide(wideName), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::vector<wchar_t> buffer(size);
    GetEnvironmentVariableW(Wide(wideName), buffer.data(), size);
    return platform::ConvertUtf16ToUtf8(reinterpret_cast<const char16_t*>(buffer.data()));
}

void UnsetEnvironment(const std::string& name) { Change(name, nullptr); }

void SetTemporaryFolder(const std::filesystem::path& folder) {
    // GetTempPathW reads TMP first, then TEMP.
    const std::string text = folder.string();
    SetEnvironment("TMP", text);
    SetEnvironment("TEMP", text);
}

// Wine's ntdll exports its version; Windows' does not.
bool RunsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace testing_support
