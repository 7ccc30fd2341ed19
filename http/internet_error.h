#pragma once
// The failures of an Internet request that have no errno value: libcurl's own
// result codes, and the conditions our request adds on top of libcurl. Both are
// std::error_code like every other failure of this layer, so a caller passes
// them on unchanged. Any thread; nothing here blocks.
#include <system_error>
#include <type_traits>

namespace http {

// Conditions our request adds to libcurl's.
enum class InternetErrc {
    // libcurl could not set up a transfer (it is out of memory, as a rule).
    LibcurlUnavailable = 1,
    CannotStart,
    TransferFailed,
    // The session's stop request ended the call.
    Stopped,
    // Nothing arrived for the session's receive time-out.
    ReceiveTimeout,
};

const std::error_category& InternetCategory();
std::error_code make_error_code(InternetErrc condition);

// A libcurl result code (a CURLcode) as an error; its text is libcurl's. A
// transfer that ended without what was asked of it failed even when libcurl
// reports CURLE_OK: that reads as TransferFailed.
std::error_code CurlError(int curlCode);

}  // namespace http

template <>
struct std::is_error_code_enum<http::InternetErrc> : std::true_type {};
