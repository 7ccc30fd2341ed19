#pragma once
// Connections kept open from one request to the next, so that a run of many small
// files pays for one TCP connection instead of one per file; what the server sees
// is the same requests in the same order. The pool holds a few sets of
// connections, one per request that may run at once; each set lives in a libcurl
// multi handle, which drives the request that borrows it. A multi handle must not
// be used by two threads at once, so a request borrows the first set no other
// request holds, and a request that finds every set borrowed drives a multi
// handle of its own and opens connections of its own, as every request did
// before there was a pool.
//
// Any thread; nothing here blocks.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace http {

class ConnectionPool {
public:
    // A request's hold on one set of connections, given back when the lease goes.
    class Lease {
    public:
        // The libcurl multi handle (a CURLM*) that holds the connections.
        void* Multi() const { return m_multi; }

    private:
        friend class ConnectionPool;
        Lease(std::unique_lock<std::mutex> hold, void* multi)
            : m_hold(std::move(hold)), m_multi(multi) {}

        std::unique_lock<std::mutex> m_hold;
        void* m_multi;
    };

    // sets: how many requests at once find connections here.
    explicit ConnectionPool(size_t sets = 1);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The first set no other request holds, unless every one is held or libcurl
    // could not make it.
    std::optional<Lease> TryBorrow();

private:
    struct Set {
        std::mutex borrowed;
        void* multi = nullptr;
    };

    size_t m_count;
    std::unique_ptr<Set[]> m_sets;
};

}  // namespace http
