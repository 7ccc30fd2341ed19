#include "http/internet_session.h"

#include <curl/curl.h>

#include <memory>

#include "http/transport_security.h"

namespace http {

namespace {

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Refusing the first bytes of the body ends the transfer there: the answer
// has arrived, and its content is of no interest.
size_t RefuseBody(char*, size_t, size_t, void*) { return 0; }

}  // namespace

std::error_code SendFireAndForgetRequest(const std::string& url, const std::string& userAgent,
                                         std::chrono::milliseconds timeLimit) {
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle) return InternetErrc::LibcurlUnavailable;
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // No signals: the name lookup's time-out must not raise SIGALRM in our process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A statistics host that moved, or moved to https, still gets its report; a
    // redirect elsewhere (a file, another protocol) does not take the request there.
    ApplyTransportSecurity(curl, url);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kReportMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, RefuseBody);
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK || result == CURLE_WRITE_ERROR) return {};
    return CurlError(result);
}

}  // namespace http
