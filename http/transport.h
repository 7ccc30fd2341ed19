#pragma once
// Where a request's transfer runs: the one transfer loop of the engine, whose
// transfers to an origin share its connections (see TransferLoop), and how
// much of its body each holds for its reader. The transport remembers which
// origins answered over HTTP/2, so that the engine keeps as many requests to
// each under way as its connections carry at once, and each holds less of its
// body: a stream paused for its reader holds up the others of its connection.
//
// The connections live as long as the transport, and each request keeps the
// transport alive. Any thread; nothing here blocks.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http/transfer_policy.h"
#include "platform/error_or.h"

namespace http {

// Named only: whoever includes this header (the engine's workers among them)
// stays clear of libcurl's, which on Windows bring windows.h and its macros.
class TransferLoop;

class Transport {
public:
    Transport();
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    struct Route {
        std::shared_ptr<TransferLoop> loop;
        TransferPolicy policy;
    };
    // Where a request to url runs, and with what room for its body.
    // LibcurlUnavailable or the system's error when no loop can be made.
    platform::ErrorOr<Route> RouteFor(const std::string& url);
    // An answer from url's origin came over HTTP/2 (multiplexed) or not. Every
    // answer tells, so a server that stops offering HTTP/2 is followed.
    void Learned(const std::string& url, bool multiplexed);

    // How many requests to url's origin are worth having under way at once:
    // the streams of one connection once the origin answered over HTTP/2, else
    // the HTTP/1.1 connections.
    size_t ConcurrentRequests(const std::string& url) const;

private:
    bool AnswersOverHttp2(const std::string& url) const;

    mutable std::mutex m_mutex;
    // By origin ("scheme://host:port" as the URL writes it, lowercased):
    // whether its last answer came over HTTP/2.
    std::map<std::string, bool> m_multiplexed;
    std::shared_ptr<TransferLoop> m_loop;
};

}  // namespace http
