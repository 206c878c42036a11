#pragma once

#include <string>
#include <string_view>

namespace tev {

// The writer stops at the first string that is not UTF-8, so text from outside is made well
// formed first: each maximal ill-formed piece becomes one U+FFFD, as Unicode recommends.
bool IsWellFormedUtf8(std::string_view text);
std::string ReplaceIllFormedUtf8(std::string_view text);

}  // namespace tev
