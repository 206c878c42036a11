/*
 * Sends one HTTP request through WinHTTP and returns the answer within an overall time limit.
 * SendHttpRequest copies the request into an Exchange, has Perform work on it in a PinnedThread,
 * and waits for the result, the cancel flag or the deadline. A worker that finishes in time is
 * joined and its response moved out. Otherwise the exchange is marked abandoned and the thread
 * detached; the thread's own shared_ptr then keeps the Exchange alive until it is done.
 */
#include "HttpClient.h"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "PinnedThread.h"
#include "Url.h"
#include "platform/TextConversion.h"

namespace standin {

namespace {

struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

std::wstring Wide(const std::string& text) {
    const std::u16string wide = platform::ConvertUtf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// These errors become kTlsFailed, so a caller can tell a certificate or handshake problem from a
// server that cannot be reached.
bool IsTlsFailure(DWORD error) {
    return error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
           error == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || error == ERROR_WINHTTP_SECURE_INVALID_CA ||
           error == ERROR_WINHTTP_SECURE_CERT_REV_FAILED || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
           error == ERROR_WINHTTP_SECURE_INVALID_CERT || error == ERROR_WINHTTP_SECURE_CERT_REVOKED ||
           error == ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE;
}

// The text is appended directly to the error number, hence the leading colon. An error not listed
// adds nothing, and its number still stands in the message.
const char* Reason(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return ": cannot connect";
        case ERROR_WINHTTP_TIMEOUT:
            return ": timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return ": the name does not resolve";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return ": the connection broke";
        default:
            return "";
    }
}

// Callers pass GetLastError() as an argument, so it is read before the handles are closed on
// return, which could overwrite it.
HttpResponse Failed(DWORD error, const char* step) {
    HttpResponse response;
    response.outcome = IsTlsFailure(error) ? HttpOutcome::kTlsFailed : HttpOutcome::kUnreachable;
    response.failure = std::string(step) + " failed with WinHTTP error " + std::to_string(error) + Reason(error);
    return response;
}

// One exchange, shared by the caller and the thread that runs it: the caller may leave when
// the limit passes while the thread still waits inside WinHTTP.
struct Exchange {
    HttpRequest request;
    // Guards done and response. request needs no lock: it is filled before the thread starts and
    // only read by the thread afterwards.
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Atomic because Perform reads it between reads of the body without taking the mutex.
    std::atomic<bool> abandoned{false};
    HttpResponse response;

    // Overwrites this copy of the form when the last holder lets go, which can be the detached
    // thread. The caller's own request is not touched.
    ~Exchange() { std::fill(request.formBody.begin(), request.formBody.end(), '\0'); }
};

HttpResponse Perform(const HttpRequest& request, const std::atomic<bool>& abandoned) {
    Url url;
    if (!ParseUrl(request.url, url)) {
        HttpResponse response;
        response.failure = "the URL is not a valid http or https URL";
        return response;
    }
    // A provider on this machine is never reached through a proxy.
    const DWORD access = IsLoopbackHost(url.host) ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    // Declared before connection and exchange and so destroyed after them: the request handle
    // closes first, then the connection, then the session.
    Internet session(
        WinHttpOpen(L"QndlIdentitySDK-standin", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return Failed(GetLastError(), "WinHttpOpen");
    const int timeout = static_cast<int>(request.timeoutMs);
    WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
    Internet connection(WinHttpConnect(session.get(), Wide(url.host).c_str(), url.port, 0));
    if (!connection) return Failed(GetLastError(), "WinHttpConnect");
    // The form decides the method: with one it is a POST, without one a GET, so a POST with an
    // empty body cannot be sent.
    const bool post = !request.formBody.empty();
    Internet exchange(WinHttpOpenRequest(connection.get(), post ? L"POST" : L"GET", Wide(url.pathAndQuery).c_str(),
                                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
    if (!exchange) return Failed(GetLastError(), "WinHttpOpenRequest");
    // A redirect is to come back to the caller as its 3xx status, so the form and headers are not
    // carried on to another address.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

    std::wstring headers;
    if (post) headers += L"Content-Type: application/x-www-form-urlencoded\r\n";
    for (const std::string& line : request.headers) headers += Wide(line) + L"\r\n";
    // A length of -1 makes WinHTTP measure the header text itself. The form is passed whole, so
    // its size appears twice, as the length of this piece and as the total.
    if (!WinHttpSendRequest(exchange.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L),
                            post ? const_cast<char*>(request.formBody.data()) : WINHTTP_NO_REQUEST_DATA,
                            static_cast<DWORD>(request.formBody.size()), static_cast<DWORD>(request.formBody.size()),
                            0))
        return Failed(GetLastError(), "sending the request");
    if (!WinHttpReceiveResponse(exchange.get(), nullptr)) return Failed(GetLastError(), "receiving the answer");

    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return Failed(GetLastError(), "reading the status");
    // Read into a buffer of our own size until the answer ends: what WinHTTP says is available
    // is not asked (Wine fails that for an empty chunked body).
    char buffer[16 * 1024];
    for (;;) {
        // Nobody reads the response of an abandoned exchange, so an unfinished one will do. The
        // check comes between reads, and a read already under way has to end first.
        if (abandoned.load()) return response;
        DWORD read = 0;
        if (!WinHttpReadData(exchange.get(), buffer, sizeof buffer, &read))
            return Failed(GetLastError(), "reading the answer");
        if (read == 0) break;
        // Checked before appending, so the body never grows past the limit. With 1 MiB (1,048,576
        // bytes), 1,040,000 bytes held and 16,384 more read make 1,056,384, which is refused. The
        // part already read is wiped, so no caller can take it for a whole answer.
        if (response.body.size() + read > kLargestHttpBody) {
            std::fill(response.body.begin(), response.body.end(), '\0');
            response.body.clear();
            response.outcome = HttpOutcome::kTooLarge;
            response.failure = "the answer is larger than 1 MiB";
            return response;
        }
        response.body.append(buffer, read);
    }
    // Set only after the body has ended, so kAnswered means a complete answer. It says nothing
    // about success: a 404 or 500 is answered too.
    response.outcome = HttpOutcome::kAnswered;
    response.status = static_cast<long>(status);
    return response;
}

}  // namespace

// WinHTTP limits each step of an exchange, not the whole: a provider that sends a byte now and
// then would hold the caller for ever. The exchange runs on a thread of its own, which keeps
// the library loaded, and the caller waits for it up to the limit (or the cancel flag).
HttpResponse SendHttpRequest(const HttpRequest& request) {
    auto exchange = std::make_shared<Exchange>();
    exchange->request = request;
    // The flag belongs to the caller and may be gone while a detached thread still runs, so the
    // copy does not keep the pointer.
    exchange->request.cancel = nullptr;
    std::string failure;
    auto worker = PinnedThread::Start(
        [exchange] {
            // Runs without the mutex; holding it here would keep the caller from looking at the
            // cancel flag and the deadline.
            HttpResponse response = Perform(exchange->request, exchange->abandoned);
            std::lock_guard guard(exchange->mutex);
            exchange->response = std::move(response);
            exchange->done = true;
            exchange->changed.notify_all();
        },
        failure);
    HttpResponse response;
    if (!worker) {
        response.failure = "the request could not be started: " + failure;
        return response;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    bool finished = false;
    {
        std::unique_lock lock(exchange->mutex);
        // done is tested first, so an answer that is already there wins over a cancel or a
        // deadline reached at the same moment.
        while (!(finished = exchange->done)) {
            if (request.cancel && request.cancel->load()) {
                response.failure = "cancelled";
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                response.failure = "no whole answer within " + std::to_string(request.timeoutMs) + " ms";
                break;
            }
            // Setting the cancel flag wakes nobody, so it is polled at least about every 50 ms.
            // With 120 ms left and no answer, the waits are roughly 50, 50 and 20 ms.
            exchange->changed.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(50)));
        }
        if (finished) response = std::move(exchange->response);
    }
    if (finished) {
        // The thread has already stored its response and has little left to do, so this join is
        // short.
        worker->Wait();
        return response;
    }
    // The thread ends by itself once WinHTTP lets it go.
    exchange->abandoned = true;
    worker->Detach();
    return response;
}

}  // namespace standin
