#include "http/transport.h"

#include <algorithm>
#include <cctype>

#include "http/internet_error.h"

namespace http {
namespace {

constexpr std::chrono::milliseconds kStopCheck{100};

// Streams share their connection's reading: a transfer paused for its reader
// soon holds up the others (see TransferLoop), so each holds less, and there
// are many.
const ConnectionPolicy kStreamsPolicy{
    .multiplex = true,
    .connectionsPerOrigin = 1,
    .streamsPerConnection = static_cast<long>(kStreamsPerConnection),
    .bodyBuffer = 256 * 1024,
    .receiveChunk = 64 * 1024,
};
const ConnectionPolicy kConnectionsPolicy{
    .multiplex = false,
    .connectionsPerOrigin = static_cast<long>(kConnectionsPerOrigin),
    .streamsPerConnection = 1,
    .bodyBuffer = 1024 * 1024,
    .receiveChunk = 256 * 1024,
};

// "scheme://host:port" of url as it is written, lowercased.
std::string OriginOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t end =
        scheme == std::string::npos ? url.size() : url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

}  // namespace

Transport::Transport() = default;
Transport::~Transport() = default;

platform::ErrorOr<Transport::Route> Transport::RouteFor(
    const std::string& url, const std::function<bool()>& stopRequested) {
    const std::string origin = OriginOf(url);
    std::unique_lock lock(m_mutex);
    // Only TLS offers HTTP/2 (by ALPN): plain http is HTTP/1.1 from the start.
    if (!origin.starts_with("https://")) m_origins.try_emplace(origin, Speaks::Http1);
    for (;;) {
        Speaks& speaks = m_origins[origin];
        switch (speaks) {
            case Speaks::Http1:
            case Speaks::Http2: {
                auto loop = Loop(speaks == Speaks::Http2);
                if (!loop) return loop.error();
                return Route{std::move(*loop), false};
            }
            case Speaks::Unknown: {
                auto loop = Loop(true);
                if (!loop) return loop.error();
                speaks = Speaks::Learning;
                return Route{std::move(*loop), true};
            }
            case Speaks::Learning:
                if (stopRequested && stopRequested())
                    return make_error_code(InternetErrc::Stopped);
                m_learned.wait_for(lock, kStopCheck);
                break;
        }
    }
}

void Transport::Learned(const std::string& url, bool multiplexed) {
    {
        std::lock_guard lock(m_mutex);
        m_origins[OriginOf(url)] = multiplexed ? Speaks::Http2 : Speaks::Http1;
    }
    m_learned.notify_all();
}

void Transport::Unlearned(const std::string& url) {
    {
        std::lock_guard lock(m_mutex);
        Speaks& speaks = m_origins[OriginOf(url)];
        if (speaks == Speaks::Learning) speaks = Speaks::Unknown;
    }
    m_learned.notify_all();
}

size_t Transport::ConcurrentRequests(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_origins.find(OriginOf(url));
    return found != m_origins.end() && found->second == Speaks::Http2 ? kStreamsPerConnection
                                                                       : kConnectionsPerOrigin;
}

platform::ErrorOr<std::shared_ptr<TransferLoop>> Transport::Loop(bool multiplexed) {
    std::shared_ptr<TransferLoop>& loop = multiplexed ? m_streams : m_connections;
    if (!loop) {
        auto made = TransferLoop::Create(multiplexed ? kStreamsPolicy : kConnectionsPolicy);
        if (!made) return made.error();
        loop = std::move(*made);
    }
    return loop;
}

}  // namespace http
