#pragma once

#include <string>

namespace standin {

// True when the space-separated scope holds the word.
bool ScopeHas(const std::string& scope, const std::string& word);

// The first scope followed by the words of the second that it lacks.
std::string CombineScopes(const std::string& first, const std::string& second);

}  // namespace standin
