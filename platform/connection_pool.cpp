#include "platform/connection_pool.h"

#include <curl/curl.h>

namespace platform {

ConnectionPool::ConnectionPool() : m_share(curl_share_init()) {
    if (m_share &&
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
        curl_share_cleanup(m_share);
        m_share = nullptr;
    }
}

// Every lease is gone by now (each holds the pool through its session), so no
// handle still uses the share.
ConnectionPool::~ConnectionPool() {
    if (m_share) curl_share_cleanup(m_share);
}

std::optional<ConnectionPool::Lease> ConnectionPool::TryBorrow() {
    if (!m_share) return std::nullopt;
    std::unique_lock hold(m_borrowed, std::try_to_lock);
    if (!hold.owns_lock()) return std::nullopt;
    return Lease(std::move(hold), m_share);
}

}  // namespace platform
