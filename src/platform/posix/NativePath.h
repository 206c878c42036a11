#pragma once

#include <string>

namespace platform {

// File names are bytes here, mostly but not always UTF-8. A wide path carries each byte that
// is not part of well-formed UTF-8 as the lone surrogate U+DC80..U+DCFF, so every name read
// converts back to the very bytes it had and can be opened. The text conversions replace such
// bytes with U+FFFD instead: right for text, but a name so replaced names nothing.
std::string ToNativePath(const std::u16string& path);
std::u16string FromNativePath(const std::string& name);

}  // namespace platform
