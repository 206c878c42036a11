#include "Browser.h"

namespace standin {

std::vector<std::string> BrowserArguments(const std::vector<std::string>& command, const std::string& url) {
    static const std::string kPlaceholder = "{url}";
    std::vector<std::string> arguments;
    bool placed = false;
    for (const std::string& part : command) {
        std::string argument;
        std::size_t start = 0;
        for (std::size_t found; (found = part.find(kPlaceholder, start)) != std::string::npos;
             start = found + kPlaceholder.size()) {
            argument += part.substr(start, found - start) + url;
            placed = true;
        }
        arguments.push_back(argument + part.substr(start));
    }
    if (!placed) arguments.push_back(url);
    return arguments;
}

}  // namespace standin
