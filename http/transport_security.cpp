#include "http/transport_security.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "http/system_trust_store.h"

namespace http {
namespace {

const char* SetVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

bool IsHttps(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char expected, char actual) {
               return expected == std::tolower(static_cast<unsigned char>(actual));
           });
}

void ApplyTransportSecurity(CURL* handle, std::string_view url) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once a request is protected, a redirect to plain HTTP would hand the rest of
    // it to anyone on the network path; such a redirect fails the request.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : "http,https");
    // libcurl's defaults, stated because everything signed rests on them.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = SetVariable("SSL_CERT_FILE"))
        curl_easy_setopt(handle, CURLOPT_CAINFO, file);
    else
        UseSystemTrustStore(handle);
    if (const char* folder = SetVariable("SSL_CERT_DIR"))
        curl_easy_setopt(handle, CURLOPT_CAPATH, folder);
}

}  // namespace http
