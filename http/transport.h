#pragma once
// Where a request's transfer runs: two transfer loops, one whose transfers to
// an origin share one HTTP/2 connection as its streams, and one whose transfers
// each take one of a few HTTP/1.1 connections. An https origin is asked for
// HTTP/2 by ALPN; until its first answer tells whether it speaks it, one
// request at a time goes to it and the others wait for that answer, so that
// neither many HTTP/1.1 transfers queue on one connection nor many streams go
// out before the server has said how many it takes. Plain http origins, and
// https origins that answered over HTTP/1.1, take the HTTP/1.1 loop.
//
// The connections live as long as the transport, and each request keeps the
// transport alive. Any thread; where a call blocks, it says so.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http/transfer_loop.h"
#include "platform/error_or.h"

namespace http {

// Connections to one origin over HTTP/1.1, each carrying one transfer at a
// time: a few hide the round trip of each request, as package managers and
// browsers keep them.
inline constexpr size_t kConnectionsPerOrigin = 6;
// Streams of the one HTTP/2 connection to an origin. The link's rate is reached
// on files of a few KiB once this many requests hide each other's round trip
// (bench/README.md); servers allow 100 to 256 (nginx 128), fewer when they say so.
inline constexpr size_t kStreamsPerConnection = 64;

class Transport {
public:
    Transport();
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Where a request to url runs, and whether it is the one that learns what
    // the origin speaks (see Learned, Unlearned).
    struct Route {
        std::shared_ptr<TransferLoop> loop;
        bool learns = false;
    };
    // Caller's thread. Blocks while another request to url's origin learns what
    // it speaks, polling stopRequested every 100 ms. InternetErrc::Stopped when
    // it returned true first; LibcurlUnavailable or the system's error when no
    // loop can be made.
    platform::ErrorOr<Route> RouteFor(const std::string& url,
                                      const std::function<bool()>& stopRequested);
    // Caller's thread, non-blocking: an answer from url's origin came over HTTP/2
    // (multiplexed) or not. Every answer tells, so a server that stops offering
    // HTTP/2 is followed.
    void Learned(const std::string& url, bool multiplexed);
    // Caller's thread, non-blocking: the request that was to learn for url's
    // origin ended without an answer; the next request learns instead.
    void Unlearned(const std::string& url);

    // Any thread, non-blocking: how many requests to url's origin are worth
    // having under way at once: the streams of one connection once the origin
    // answered over HTTP/2, else the HTTP/1.1 connections.
    size_t ConcurrentRequests(const std::string& url) const;

private:
    enum class Speaks { Unknown, Learning, Http1, Http2 };

    // Holding m_mutex: the loop of that kind, made on first use.
    platform::ErrorOr<std::shared_ptr<TransferLoop>> Loop(bool multiplexed);

    mutable std::mutex m_mutex;
    std::condition_variable m_learned;
    // By origin ("scheme://host:port" as the URL writes it, lowercased).
    std::map<std::string, Speaks> m_origins;
    std::shared_ptr<TransferLoop> m_streams;
    std::shared_ptr<TransferLoop> m_connections;
};

}  // namespace http
