#pragma once
// A fire-and-forget HTTP request: one GET whose answer nobody reads.
#include <chrono>
#include <string>
#include <system_error>

#include "http/internet_error.h"

namespace http {

// How long a report request may hold up its caller, redirects and name lookup
// included. The caller's window does not respond meanwhile, yet a report that
// misses the limit is lost for good, so a slow host is given its time.
inline constexpr std::chrono::milliseconds kReportTimeLimit{30000};
// Redirects followed, each to an http or https URL only; one more fails the request.
inline constexpr long kReportMaxRedirects = 5;

// Window thread; blocks for at most `timeLimit`. Sends one GET of url with
// userAgent, through the proxy the standard environment variables name, follows
// its redirects, and stops as soon as the final server has begun to answer; the
// answer is neither read nor examined. Empty when a final server answered at all,
// else the libcurl error (or InternetErrc::LibcurlUnavailable); for tests,
// callers ignore it.
std::error_code SendFireAndForgetRequest(const std::string& url, const std::string& userAgent,
                                         std::chrono::milliseconds timeLimit = kReportTimeLimit);

}  // namespace http
