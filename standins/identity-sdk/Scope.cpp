#include "Scope.h"

#include <vector>

namespace standin {

namespace {

std::vector<std::string> Words(const std::string& scope) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < scope.size()) {
        std::size_t end = scope.find(' ', start);
        if (end == std::string::npos) end = scope.size();
        if (end > start) words.push_back(scope.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

bool ScopeHas(const std::string& scope, const std::string& word) {
    for (const std::string& present : Words(scope))
        if (present == word) return true;
    return false;
}

std::string CombineScopes(const std::string& first, const std::string& second) {
    std::string combined;
    for (const std::string& word : Words(first + " " + second))
        if (!ScopeHas(combined, word)) combined += (combined.empty() ? "" : " ") + word;
    return combined;
}

}  // namespace standin
