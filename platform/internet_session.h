#pragma once
// A fire-and-forget HTTP request: one GET whose answer nobody reads.
#include <string>
#include <system_error>

#include "platform/internet_error.h"

namespace platform {

// How long a report request may hold up its caller: 5 s to connect, 10 s in all.
// The caller's window does not respond meanwhile, so the wait is kept short;
// a report that misses it is simply lost.
inline constexpr long kReportConnectTimeoutMs = 5000;
inline constexpr long kReportTotalTimeoutMs = 10000;

// Window thread; blocks for at most kReportTotalTimeoutMs (plus name lookup,
// which the same limit bounds). Sends one GET of url with userAgent, through the
// proxy the standard environment variables name, and stops as soon as the
// server has begun to answer; the answer is neither read nor examined, and
// redirects are not followed. Empty when the server answered at all, else the
// libcurl error (or InternetErrc::LibcurlUnavailable); for tests, callers ignore
// it.
std::error_code SendFireAndForgetRequest(const std::string& url, const std::string& userAgent);

}  // namespace platform
