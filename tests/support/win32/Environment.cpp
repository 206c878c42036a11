#include <windows.h>

#include "platform/TextConversion.h"
#include "support/TestEnvironment.h"

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value) {
    const std::u16string wideName = platform::ConvertUtf8ToUtf16(name);
    const std::u16string wideValue = platform::ConvertUtf8ToUtf16(value);
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                            reinterpret_cast<const wchar_t*>(wideValue.c_str()));
}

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
