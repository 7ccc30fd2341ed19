#pragma once
// Our stand-in for the Internet layer's HTTP requests, over libcurl: one GET whose
// final response headers are awaited, queried as text, answered once with proxy
// credentials, and whose body is then pulled by blocking reads. The transfer moves
// only while the caller is inside one of these calls, through a bounded buffer, so
// memory stays small whatever the body's size and however slowly it is consumed.
// A request that cannot be completed (refused, timed out, broken off, stopped)
// reports a libcurl error or one of InternetErrc.
//
// Every object of this file is used by one thread at a time, the worker's.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "http/connection_pool.h"
#include "http/internet_error.h"
#include "platform/error_or.h"

namespace http {

// What a session gives to every request it opens.
struct InternetSession {
    std::string agent;
    std::chrono::milliseconds connectTimeout{30000};
    int connectRetries = 1;
    std::chrono::milliseconds connectBackoff{1000};
    // A transfer that receives nothing for this long while the caller waits in a
    // call fails as a broken connection would, and so does a body that brings
    // less than kMinimumBytesPerReceiveTimeout in that much waiting: a server
    // that drips its answer would otherwise hold the caller for ever. Time spent
    // outside the calls (the caller busy elsewhere) never counts.
    std::chrono::milliseconds receiveTimeout = DefaultReceiveTimeout();
    // Polled at least every 100 ms while a call blocks; true ends the call with
    // InternetErrc::Stopped.
    std::function<bool()> stopRequested;
    // Where a request finds the connections of the requests before it, and leaves
    // its own when it ends; none: every request connects afresh.
    std::shared_ptr<ConnectionPool> connections;
    // Whether a cache on the way may answer with what it holds: only for an
    // address whose bytes never change, such as one named by their hash. Every
    // other request carries headers that keep caches from answering.
    bool cacheable = false;

    static constexpr uint64_t kMinimumBytesPerReceiveTimeout = 1024;

    // The receive time-out of sessions created from now on: the built-in one (60 s
    // in the program) unless changed.
    static std::chrono::milliseconds DefaultReceiveTimeout();
    // Any thread.
    static void SetDefaultReceiveTimeout(std::chrono::milliseconds timeout);
};

enum class HttpQuery {
    StatusCode,
    LastModified,
    ETag,
    ContentLength,
    ContentRange,
    TransferEncoding,
};

class InternetRequest {
public:
    // Blocks: sends GET url, written as it goes on the wire, with headers that keep
    // caches from answering (unless the session is cacheable) and the proxy from
    // the standard environment variables,
    // and waits for the final response's headers (redirects are followed). A failed
    // connection attempt is repeated connectRetries times after connectBackoff.
    // A resumeFrom above 0 asks for the body from that byte on ("Range:
    // bytes=N-"), and with an ifRange validator (a strong ETag or a Last-Modified
    // date) only while the server's version still has it ("If-Range"); whether
    // the server obliged shows in the status, ContentRange and the validators.
    // The error when no final response arrives.
    static platform::ErrorOr<InternetRequest> Open(const InternetSession& session, const std::string& url,
                                         uint64_t resumeFrom = 0, const std::string& ifRange = {});
    // The same for the bytes first to last of the body ("Range: bytes=first-last"),
    // with an If-Range when ifRange is given.
    static platform::ErrorOr<InternetRequest> OpenRange(const InternetSession& session,
                                              const std::string& url, uint64_t first, uint64_t last,
                                              const std::string& ifRange = {});
    ~InternetRequest();
    InternetRequest(InternetRequest&& other) noexcept;
    InternetRequest& operator=(InternetRequest&& other) noexcept;
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;

    // The final response's status code as decimal text, or the named header's value;
    // empty text when the response lacks the header.
    std::string QueryInfo(HttpQuery what) const;

    // Blocks until body bytes are ready or the body has ended, then copies at most
    // max of them into buffer and gives their count: 0 at the end of the body, and
    // at once when max is 0; bytes not asked for are never taken from the connection
    // beyond the buffer. The error when the body breaks off, stalls or is stopped.
    platform::ErrorOr<size_t> Read(void* buffer, size_t max);

    // Blocks until body bytes are ready or the body has ended; gives how many are
    // ready now, 0 once the whole body has been read, and the error when the
    // transfer failed, stalled or was stopped.
    platform::ErrorOr<size_t> QueryDataAvailable();

private:
    class Transfer;
    explicit InternetRequest(std::unique_ptr<Transfer> transfer);

    std::unique_ptr<Transfer> m_transfer;
};

}  // namespace http
