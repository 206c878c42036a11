/*
 * Lets a test running under Wine start programs of the Unix system beneath it and translate paths
 * between the two sides. Wine is recognised by a function that its kernel32 exports; without it
 * UnixSideUnavailable gives a reason and UnixSidePath an empty string.
 */
#include "support/UnixSideProgram.h"

#include <windows.h>

#include "platform/TextConversion.h"

namespace testing_support {

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);

// Null means not under Wine, which the callers use as their test.
UnixFileName WineUnixFileName() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<UnixFileName>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
}

// Copied unit by unit, which works because wchar_t holds one UTF-16 unit on Windows.
std::wstring Wide(const std::string& text) {
    const std::u16string wide = platform::ConvertUtf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    line += L'"';
    for (wchar_t c : argument) {
        if (c == L'"') line += L'\\';
        line += c;
    }
    line += L'"';
}

}  // namespace

std::optional<std::string> UnixSideUnavailable() {
    if (!WineUnixFileName()) return "Unix-side programs are reached only under Wine";
    return std::nullopt;
}

// Also empty when Wine cannot convert the path, so callers have to check the result.
std::string UnixSidePath(const std::filesystem::path& path) {
    const UnixFileName convert = WineUnixFileName();
    if (!convert) return {};
    char* unix = convert(std::filesystem::absolute(path).wstring().c_str());
    if (!unix) return {};
    std::string text(unix);
    // The name was allocated on the process heap and belongs to the caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
}

// Wine shows the Unix root as drive Z: by default, so /bin/mount becomes Z:\bin\mount.
std::string LocalPathOfUnixProgram(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A result that is not null means only that the process was created; whether the program succeeded
// has to be seen from its effects.
std::unique_ptr<StartedProgram> StartUnixSideProgram(const std::string& unixProgram,
                                                     const std::vector<std::string>& arguments) {
    std::wstring line;
    AppendQuoted(line, Wide(LocalPathOfUnixProgram(unixProgram)));
    for (const auto& argument : arguments) AppendQuoted(line, Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows takes the program from the first quoted part of the
    // line.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // Closing the handles does not end the program, but leaves nothing to wait on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::make_unique<StartedProgram>();
}

}  // namespace testing_support
