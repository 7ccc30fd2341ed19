#pragma once
// Connections kept open from one request to the next, so that a run of many small
// files pays for one TCP connection instead of one per file; what the server sees
// is the same requests in the same order. libcurl's shared connection cache must
// not be used by two threads at once, so one request at a time borrows the pool,
// and a request that finds it borrowed opens connections of its own, as every
// request did before there was a pool.
//
// Any thread; nothing here blocks.
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class ConnectionPool {
public:
    // A request's hold on the pool, given back when the lease goes.
    class Lease {
    public:
        // The libcurl share (a CURLSH*) that holds the connections.
        void* Share() const { return m_share; }

    private:
        friend class ConnectionPool;
        Lease(std::unique_lock<std::mutex> hold, void* share)
            : m_hold(std::move(hold)), m_share(share) {}

        std::unique_lock<std::mutex> m_hold;
        void* m_share;
    };

    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The pool, unless another request holds it or libcurl could not make one.
    std::optional<Lease> TryBorrow();

private:
    std::mutex m_borrowed;
    void* m_share;
};

}  // namespace platform
