/*
 * Builds a command line that the started program splits back into the same arguments. Each part is
 * put in quotes, even when it has no spaces, so an empty argument survives as a pair of quotes.
 */
#include "support/win32/CommandLine.h"

#include "platform/TextConversion.h"

namespace testing_support {

namespace {

// Quoted as the C run-time splits a command line: backslashes before a quote are doubled and the
// quote escaped.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    line += L'"';
    for (std::size_t i = 0; i < argument.size(); ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        // One backslash before a quote becomes three: two for the backslash itself, one to escape
        // the quote.
        if (argument[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += argument[i];
    }
    line += L'"';
}

}  // namespace

std::wstring QuotedCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring line;
    AppendQuoted(line, program.wstring());
    for (const auto& argument : arguments) {
        const std::u16string wide = platform::ConvertUtf8ToUtf16(argument);
        AppendQuoted(line, std::wstring(wide.begin(), wide.end()));
    }
    return line;
}

}  // namespace testing_support
