/*
 * Gives two sets of integer codes a std::error_category each, so both travel as std::error_code.
 * The code keeps only the number and a reference to its category; message() goes back to that
 * category for the text.
 */
#include "http/internet_error.h"

#include <curl/curl.h>

#include <string>

namespace http {
namespace {

class InternetErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "internet"; }
    std::string message(int condition) const override {
        switch (static_cast<InternetErrc>(condition)) {
            case InternetErrc::LibcurlUnavailable:
                return "libcurl unavailable";
            case InternetErrc::CannotStart:
                return "cannot start the request";
            case InternetErrc::TransferFailed:
                return "transfer failed";
            case InternetErrc::Stopped:
                return "stopped";
            case InternetErrc::ReceiveTimeout:
                return "receive time-out";
        }
        // Reached for a number that no enumerator has, such as 9.
        return "unknown Internet error " + std::to_string(condition);
    }
};

class CurlErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "libcurl"; }
    std::string message(int code) const override {
        return curl_easy_strerror(static_cast<CURLcode>(code));
    }
};

const std::error_category& CurlCategory() {
    // Error codes compare categories by address, so there must be one instance, built on first
    // use.
    static const CurlErrorCategory category;
    return category;
}

}  // namespace

const std::error_category& InternetCategory() {
    static const InternetErrorCategory category;
    return category;
}

std::error_code make_error_code(InternetErrc condition) {
    return {static_cast<int>(condition), InternetCategory()};
}

std::error_code CurlError(int curlCode) {
    // An error_code of value 0 tests false, so the caller would take this failure for success;
    // TransferFailed is 3.
    if (curlCode == CURLE_OK) return InternetErrc::TransferFailed;
    return {curlCode, CurlCategory()};
}

}  // namespace http
