#include "platform/application.h"

#include <curl/curl.h>

#include "platform/internet_error.h"

namespace platform {

bool CWinApp::InitInstance() { return false; }

int CWinApp::ExitInstance() { return 0; }

std::error_code AfxSocketInit() {
    const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK ? std::error_code() : CurlError(result);
}

}  // namespace platform
