#pragma once

#include <string>

// The mask that stands in a log line where an access token would be.
extern const char kAccessTokenMask[];

// Returns the JSON text with the string value of every member named "access_token"
// replaced by the mask; everything else stays byte for byte. Works on malformed text too.
std::string MaskAccessTokens(const std::string& jsonText);
