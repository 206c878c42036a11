#pragma once

#include <string>

namespace tev {

// The mask that stands in a log line where an access token would be.
extern const char kAccessTokenMask[];

// Returns the JSON text with the mask in place of every string value that follows a name the
// parser reads as "access_token" and its colon; everything else stays byte for byte. On
// malformed text every pairing of the quotes is covered. Linear in the text's length.
std::string MaskAccessTokens(const std::string& jsonText);

}  // namespace tev
