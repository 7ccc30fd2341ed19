#include "http/transport.h"

#include <algorithm>
#include <cctype>

#include "http/transfer_loop.h"

namespace http {
namespace {

// The streams of a connection share its reading: a stream paused for its
// reader soon holds up the others (see TransferLoop), so each holds less, and
// there are many. However many downloads run, the engine holds at most
// kConnectionsPerOrigin bodies of the first size and kStreamsPerConnection of
// the second.
constexpr TransferPolicy kStreamPolicy{.bodyBuffer = 256 * 1024, .receiveChunk = 64 * 1024};
constexpr TransferPolicy kConnectionPolicy{.bodyBuffer = 1024 * 1024, .receiveChunk = 256 * 1024};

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

platform::ErrorOr<Transport::Route> Transport::RouteFor(const std::string& url) {
    std::lock_guard lock(m_mutex);
    if (!m_loop) {
        auto made = TransferLoop::Create();
        if (!made) return made.error();
        m_loop = std::move(*made);
    }
    return Route{m_loop, AnswersOverHttp2(url) ? kStreamPolicy : kConnectionPolicy};
}

void Transport::Learned(const std::string& url, bool multiplexed) {
    std::lock_guard lock(m_mutex);
    m_multiplexed[OriginOf(url)] = multiplexed;
}

size_t Transport::ConcurrentRequests(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    return AnswersOverHttp2(url) ? kStreamsPerConnection : kConnectionsPerOrigin;
}

bool Transport::AnswersOverHttp2(const std::string& url) const {
    const auto found = m_multiplexed.find(OriginOf(url));
    return found != m_multiplexed.end() && found->second;
}

}  // namespace http
