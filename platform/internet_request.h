#pragma once
// Our stand-in for the Internet layer's HTTP requests, over libcurl: one GET whose
// final response headers are awaited, queried as text, answered once with proxy
// credentials, and whose body is then pulled by blocking reads. The transfer moves
// only while the caller is inside one of these calls, through a bounded buffer, so
// memory stays small whatever the body's size and however slowly it is consumed.
//
// Every object of this file is used by one thread at a time, the worker's.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// A request that could not be completed: refused, timed out, broken off, stopped.
class InternetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a session gives to every request it opens.
struct InternetSession {
    std::string agent;
    std::chrono::milliseconds connectTimeout{30000};
    int connectRetries = 1;
    std::chrono::milliseconds connectBackoff{1000};
    // A transfer that receives nothing for this long while the caller waits in a
    // call fails as a broken connection would. Time spent outside the calls (the
    // caller busy elsewhere) never counts.
    std::chrono::milliseconds receiveTimeout = DefaultReceiveTimeout();
    // Polled at least every 100 ms while a call blocks; true ends the call with
    // InternetError.
    std::function<bool()> stopRequested;

    // The receive time-out of sessions created from now on: 60 s unless changed.
    static std::chrono::milliseconds DefaultReceiveTimeout();
    // Any thread.
    static void SetDefaultReceiveTimeout(std::chrono::milliseconds timeout);
};

enum class HttpQuery { StatusCode, LastModified, ContentLength };

class InternetRequest {
public:
    // Blocks: sends GET url, written as it goes on the wire, with headers that keep
    // caches from answering and the proxy from the standard environment variables,
    // and waits for the final response's headers (redirects are followed). A failed
    // connection attempt is repeated connectRetries times after connectBackoff.
    // Throws InternetError when no final response arrives.
    InternetRequest(const InternetSession& session, const std::string& url);
    ~InternetRequest();
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;

    // The final response's status code as decimal text, or the named header's value;
    // empty text when the response lacks the header.
    std::string QueryInfo(HttpQuery what) const;

    // Sets the credentials for the proxy; they are used from the next send on.
    void SetProxyCredentials(const std::string& userName, const std::string& password);

    // Blocks: sends the same request again and waits for its final headers, as the
    // constructor does.
    void SendRequest();

    // Blocks until body bytes are ready or the body has ended, then copies at most
    // max of them into buffer. Returns 0 at the end of the body, and at once when max
    // is 0; bytes not asked for are never taken from the connection beyond the
    // buffer. Throws InternetError when the body breaks off, stalls or is stopped.
    size_t Read(void* buffer, size_t max);

    // Blocks until body bytes are ready or the body has ended; returns how many are
    // ready now, 0 once the whole body has been read, and nothing when the transfer
    // failed, stalled or was stopped.
    std::optional<size_t> QueryDataAvailable();

private:
    class Transfer;
    std::unique_ptr<Transfer> m_transfer;
};

}  // namespace platform
