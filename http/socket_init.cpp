/*
 * Runs libcurl's global set-up for the process, turning a failing CURLcode into a std::error_code.
 */
#include "http/socket_init.h"

#include <curl/curl.h>

#include "http/internet_error.h"

namespace http {

std::error_code AfxSocketInit() {
    const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK ? std::error_code() : CurlError(result);
}

}  // namespace http
