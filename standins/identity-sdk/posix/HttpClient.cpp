/*
 * Carries out one HTTP exchange with libcurl and sorts the result into an outcome, a status and a
 * body. SendHttpRequest sets up a fresh handle for each call and blocks until curl is done.
 * Meanwhile curl calls back into Collect, which gathers the body, and Progress, which watches for
 * cancellation; both work on the same Transfer on the caller's stack. The outcome is read from
 * that Transfer first and from curl's code second.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <memory>

#include "Url.h"

namespace standin {

namespace {

// curl's global state is counted: each exchange holds it, so none is left behind when the
// library is unloaded.
class CurlGlobal {
public:
    CurlGlobal() : ok_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlGlobal() {
        if (ok_) curl_global_cleanup();
    }
    bool Ok() const { return ok_; }

private:
    // Cleanup must match a successful init, as curl counts the two against each other.
    bool ok_;
};

struct Transfer {
    std::string body;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

// Returning fewer bytes than were handed over makes curl abort the transfer. tooLarge records why,
// since curl itself reports only a write error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > kLargestHttpBody) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Any value but 0 makes curl abort, and the exchange then ends as kUnreachable. A null cancel
// means that it cannot be cancelled.
int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(context);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool IsTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return true;
        default:
            return false;
    }
}

}  // namespace

HttpResponse SendHttpRequest(const HttpRequest& request) {
    HttpResponse response;
    // Declared before the handle, so it is destroyed after it: curl's global state must outlive
    // the handle.
    CurlGlobal global;
    std::unique_ptr<CURL, EasyDeleter> curl(global.Ok() ? curl_easy_init() : nullptr);
    if (!curl) {
        response.failure = "the HTTP client could not be set up";
        return response;
    }
    Url url;
    if (!ParseUrl(request.url, url)) {
        response.failure = "the URL is not a valid http or https URL";
        return response;
    }
    Transfer transfer;
    transfer.cancel = request.cancel;
    char reason[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : request.headers) {
        // On failure the old list is untouched and still owned by headers, which frees it on
        // return.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) {
            response.failure = "out of memory";
            return response;
        }
        // Appending to a non-empty list returns the same head. A reset without the release would
        // free the list that it is about to own.
        headers.release();
        headers.reset(grown);
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed back as an answer with its 3xx status, so a form with tokens is not
    // sent on to another address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host; VERIFYPEER above covers the chain it was
    // issued by.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would disturb a host process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // This limit spans the whole exchange, connecting included.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "QndlIdentitySDK-standin");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Despite its name this must be 0, or curl never calls Progress and cancel has no effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // A provider on this machine is never reached through a proxy.
    if (IsLoopbackHost(url.host)) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // An empty form makes this a GET. curl does not copy POSTFIELDS, so the caller's request must
    // stay unchanged until the transfer ends.
    if (!request.formBody.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.formBody.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.formBody.size()));
    }
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(handle);
    // Comes before the check of code, because the abort by Collect also shows up there and would
    // be reported as kUnreachable.
    if (transfer.tooLarge) {
        response.outcome = HttpOutcome::kTooLarge;
        response.failure = "the answer is larger than 1 MiB";
        return response;
    }
    if (code != CURLE_OK) {
        response.outcome = IsTlsFailure(code) ? HttpOutcome::kTlsFailed : HttpOutcome::kUnreachable;
        // curl does not fill the error buffer for each failure, so the general text for the code
        // stands in.
        response.failure = reason[0] ? reason : curl_easy_strerror(code);
        return response;
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.outcome = HttpOutcome::kAnswered;
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace standin
