#include "http/connection_pool.h"

#include <curl/curl.h>

namespace http {

ConnectionPool::ConnectionPool(size_t sets) : m_count(sets), m_sets(std::make_unique<Set[]>(sets)) {
    for (size_t i = 0; i < m_count; ++i) m_sets[i].multi = curl_multi_init();
}

// Every lease is gone by now (each holds the pool through its session), so no
// handle is still added to a multi handle.
ConnectionPool::~ConnectionPool() {
    for (size_t i = 0; i < m_count; ++i)
        if (m_sets[i].multi) curl_multi_cleanup(m_sets[i].multi);
}

std::optional<ConnectionPool::Lease> ConnectionPool::TryBorrow() {
    // The first free set first: requests one after another keep to one set, and
    // so to its connections.
    for (size_t i = 0; i < m_count; ++i) {
        Set& set = m_sets[i];
        if (!set.multi) continue;
        std::unique_lock hold(set.borrowed, std::try_to_lock);
        if (hold.owns_lock()) return Lease(std::move(hold), set.multi);
    }
    return std::nullopt;
}

}  // namespace http
