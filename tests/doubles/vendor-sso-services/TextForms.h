#pragma once

// The classes take wide texts (wchar_t); the stand-in's core keeps UTF-16.
#include <string>

#include "WideText.h"

namespace Quandrel::WebServices {

inline std::u16string CoreText(const wchar_t* text) {
    return tev::sso_shim::ToUtf16(text, tev::sso_shim::BoundedLength(text, std::u16string::npos));
}

inline std::wstring ClassText(const std::u16string& text) { return tev::sso_shim::ToWide(text.c_str()); }

}  // namespace Quandrel::WebServices
