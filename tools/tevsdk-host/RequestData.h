#pragma once

#include <string>

// What tevsdk-host reads of a request's JSON data before it sends it.
struct RequestData {
    // Empty when the text is JSON as the library reads it; else the parser's reason and offset.
    std::string syntaxError;
    bool identitySdk = false;  // an "idsdk" member
    bool signOut = false;      // a "logged_in" member that is false, null, 0, "", [] or {}
    bool accessToken = false;  // an "access_token" member
};

// Reads the text up to its first zero byte, as the library does: with the same parser flags
// (numbers as text, so only the parser's own limits refuse one) and without recursion, so that
// any depth costs no stack.
RequestData ReadRequestData(const std::string& text);
