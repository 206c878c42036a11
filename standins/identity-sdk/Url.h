#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The few pieces of URLs and forms a sign-in needs (RFC 3986, the form encoding of HTML).
namespace standin {

struct Url {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case; an IPv6 address without its brackets
    std::uint16_t port = 0;
    std::string pathAndQuery;  // from the first '/' (or "/" when none), without a fragment
};

// An absolute http or https URL without user information; false for anything else.
bool ParseUrl(const std::string& text, Url& url);

// 127.0.0.1 (any 127/8 address), ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

// Where the stand-in may send requests and tokens: https anywhere, plain http only to a
// loopback host (a provider under test on the same machine).
bool IsPermittedEndpoint(const std::string& text);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Every byte outside the unreserved set as %XX.
std::string PercentEncode(const std::string& text);
// name=value pairs joined with '&', both percent-encoded.
std::string EncodeForm(const FormFields& fields);
// The pairs of a query or form text, decoded ('+' is a space); false when an escape is broken.
bool DecodeForm(const std::string& text, FormFields& fields);

}  // namespace standin
