#pragma once
// The road from download workers to their owner window. Workers hold it through a
// shared pointer, so it outlives an owner that is destroyed while a worker still
// winds down; once the owner's window is gone it delivers nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/body_sink.h"
#include "download/body_sources.h"
#include "download/downloads_in_flight.h"
#include "download/notifications.h"
#include "http/connection_pool.h"
#include "platform/window_port.h"

class DownloadChannel {
public:
    using Dispatch = std::function<intptr_t(DownloadMessage message, const void* payload)>;

    // Window thread. dispatch runs on the window's thread for every delivered message.
    DownloadChannel(std::shared_ptr<platform::WindowPort> port, Dispatch dispatch);

    // Any thread, non-blocking: whether the owner's window still exists.
    bool IsWindow() const;

    // Worker thread. Blocks until the window's thread has handled the message and
    // returns the handler's result; returns nothing when the window is gone first.
    std::optional<intptr_t> SendMessage(DownloadMessage message, const void* payload);

    // Worker thread, non-blocking. Progress carries values only, so the worker
    // hands it over and reads on. A window's thread that falls behind takes the
    // latest count of the URL and skips the ones before it: the owner counts the
    // difference, so its totals stay exact, and it is spared a wake-up per read.
    // Delivered in order with every other message (never older than the worker's
    // last count before it), and never once the window is gone.
    void PostProgress(const std::string& url, int64_t received, int64_t total);

    // Window thread, non-blocking: reports url as failed, for a request that no
    // worker will answer. Delivered later, from the window's event loop, in order
    // with every other message, and never once the window is gone.
    void PostError(const std::string& url);

    // Any thread: the worker should end as soon as it can (window gone, engine stopping).
    bool StopRequested() const;
    void RequestStop();

    // Any thread: the connections the owner's downloads hand on to one another.
    const std::shared_ptr<http::ConnectionPool>& Connections() const { return m_connections; }

private:
    struct ProgressCount {
        int64_t received;
        int64_t total;
    };

    // Window thread: hands the owner the latest count of url.
    void DeliverLatestProgress(const std::string& url);

    std::shared_ptr<platform::WindowPort> m_port;
    // A set of connections for each download that may run at once.
    std::shared_ptr<http::ConnectionPool> m_connections =
        std::make_shared<http::ConnectionPool>(kDownloadsInFlight);
    Dispatch m_dispatch;
    std::atomic<bool> m_stop{false};
    std::mutex m_progressMutex;
    // The counts the window's thread has yet to take, one per URL; a URL listed
    // here has its delivery queued.
    std::map<std::string, ProgressCount> m_latestProgress;
};

// What DownloadFile hands to a new worker. The worker owns it.
struct DownloadThreadParam {
    std::shared_ptr<DownloadChannel> owner;
    std::string url;
    // The body's size as the owner knows it, 0 when unknown. A body that ends with
    // its connection and differs from it is taken as broken off.
    uint64_t expectedSize = 0;
    // The body's SHA-256 in lowercase hex as the owner knows it, empty when
    // unknown. A body that differs is broken: fetched again, never delivered.
    std::string expectedSha256;
    // Where the body goes as it arrives; none: it gathers in memory and is lent
    // with the finished notification.
    std::shared_ptr<BodySink> sink;
    // The largest body the owner accepts, none: any. A larger one is refused as
    // soon as its length or its bytes show it, and not fetched again.
    std::optional<uint64_t> sizeLimit;
    // Worker thread: true once the owner no longer wants this download; it then
    // ends without another notification. None: wanted until the engine stops.
    std::function<bool()> cancelled;
    // Where the body may be fetched; empty: at url alone.
    BodySources sources;
};

// Worker thread entry: fetches param->url and reports through param->owner.
// Frees param as its last step. Always returns 0.
int DownloadThreadProc(DownloadThreadParam* param);
