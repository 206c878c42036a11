#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One HTTP exchange with the platform's own client: libcurl off Windows, WinHTTP on Windows.
// Certificates are always checked, redirects never followed, and an answer larger than
// kLargestHttpBody is refused.
namespace standin {

constexpr std::size_t kLargestHttpBody = 1024 * 1024;

struct HttpRequest {
    std::string url;
    // Empty: a GET. Otherwise a POST of this application/x-www-form-urlencoded body.
    std::string formBody;
    // Further header lines, "Name: value".
    std::vector<std::string> headers;
    std::int64_t timeoutMs = 10000;
    // Set from another thread to end the exchange early (as unreachable).
    const std::atomic<bool>* cancel = nullptr;
};

enum class HttpOutcome {
    kAnswered,     // an answer with a status arrived; its body is in the response
    kUnreachable,  // no connection, no answer in time, or ended by the cancel flag
    kTlsFailed,    // the peer's certificate or the TLS handshake did not pass the checks
    kTooLarge,     // the answer's body exceeds kLargestHttpBody
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::kUnreachable;
    long status = 0;
    std::string body;
    // What went wrong, for a log line: the client's reason, never the request's content.
    std::string failure;
};

HttpResponse SendHttpRequest(const HttpRequest& request);

}  // namespace standin
