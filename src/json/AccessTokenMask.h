#pragma once

#include <string>
#include <string_view>

namespace tev {

// The mask that stands in a log line where an access token would be.
extern const char kAccessTokenMask[];

// Returns the JSON text with the mask in place of every string value that follows a name the
// parser reads as "access_token" and its colon; everything else stays byte for byte. On
// malformed text every pairing of the quotes is covered. Linear in the text's length.
std::string MaskAccessTokens(std::string_view jsonText);
// The same text appended to `out`, for a log line that is built around it.
void AppendMaskedAccessTokens(std::string_view jsonText, std::string& out);

}  // namespace tev
