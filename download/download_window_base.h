#pragma once
// A window class with a download engine. DownloadFile hands each accepted URL to
// the next free one of the engine's long-lived workers, in the order of the
// requests; there are as many workers as the busiest server carries downloads
// at once (DownloadsInFlight), kMostDownloadsInFlight at most. Each worker
// reports through six notifications that run on the window's thread, in the
// order they were made, and waits for each but the start and the progress,
// which carry nothing to answer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "download/body_sink.h"
#include "download/body_sources.h"
#include "download/download_channel.h"
#include "download/download_workers.h"
#include "download/downloads_in_flight.h"
#include "download/notifications.h"
#include "platform/window_port.h"

template <class TBase>
class FCDownloadFileWndBase : public TBase {
public:
    // A worker still running when the engine goes is waited for this long.
    static constexpr std::chrono::milliseconds kWorkerStopBound{10000};

    // The arguments are the window base's own.
    template <class... WindowArgs>
    explicit FCDownloadFileWndBase(WindowArgs&&... args)
        : TBase(std::forward<WindowArgs>(args)...),
          m_port(std::make_shared<platform::WindowPort>()),
          m_channel(std::make_shared<DownloadChannel>(
              m_port, [this](DownloadMessage message, const void* payload) {
                  return WindowProc(message, payload);
              })) {}

    ~FCDownloadFileWndBase() override {
        StopWorkers();
        // A worker that misses the bound is abandoned: it holds only the channel,
        // which has stopped delivering, and ends at its next check.
        m_workers.WaitForEnd(kWorkerStopBound);
    }

    // Window thread. Queues url for the next free worker. expectedSize is the
    // body's size as the caller knows it, 0 when unknown; expectedSha256 the hash
    // the body must have, empty when the caller knows none; sink where the body
    // goes as it arrives, none to have it in memory when it is finished;
    // sizeLimit the largest body the caller accepts, none for any; sources where
    // the body may be fetched, none for url alone.
    // Every request is answered: a request that is not taken (an empty url,
    // exactly this URL still queued or running, no worker to be had) gets its
    // error notification, delivered like every other, never before this call
    // has returned.
    void DownloadFile(const std::string& url, uint64_t expectedSize = 0,
                      const std::string& expectedSha256 = {},
                      std::shared_ptr<BodySink> sink = nullptr,
                      std::optional<uint64_t> sizeLimit = std::nullopt, BodySources sources = {}) {
        if (url.empty()) {
            m_channel->PostError(url);
            return;
        }
        if (!m_workers.Start({.owner = m_channel,
                              .url = url,
                              .expectedSize = expectedSize,
                              .expectedSha256 = expectedSha256,
                              .sink = std::move(sink),
                              .sizeLimit = sizeLimit,
                              .cancelled = nullptr,
                              .sources = std::move(sources)},
                             DownloadsInFlight(url)))
            m_channel->PostError(url);
    }

    // Window thread, non-blocking. Every download requested so far is dropped
    // without another notification: queued ones never start, running ones end at
    // their next check and release their sinks.
    void CancelDownloads() { m_workers.CancelAll(); }

    // Window thread, non-blocking: how many downloads from url's server run
    // side by side to good effect: kDownloadsInFlight until the server has
    // answered over HTTP/2, then kMostDownloadsInFlight.
    size_t DownloadsInFlight(const std::string& url) const {
        return m_channel->Transport()->ConcurrentRequests(url);
    }

protected:
    virtual intptr_t OnCheckTime(std::string url, std::string lastModified) = 0;
    virtual void OnDownFinished(std::string, const uint8_t*, int64_t) {}
    virtual void OnDownError(std::string) {}
    virtual void OnDownProgress(std::string, int64_t, int64_t) {}
    // Just before a worker's finished or error notification: what it saw of the
    // transfer.
    virtual void OnTransferReport(const std::string&, const TransferReport&) {}

    // Window thread: turns a worker's message into its notification.
    intptr_t WindowProc(DownloadMessage message, const void* payload) {
        switch (message) {
            case DownloadMessage::CheckTime: {
                auto* p = static_cast<const DownFileTimeParam*>(payload);
                return OnCheckTime(*p->url, *p->lastModified);
            }
            case DownloadMessage::DownFinished: {
                auto* p = static_cast<const DownFinishedParam*>(payload);
                if (p->report) OnTransferReport(*p->url, *p->report);
                OnDownFinished(*p->url, p->data, p->size);
                return 0;
            }
            case DownloadMessage::Progress: {
                auto* p = static_cast<const ProgressParam*>(payload);
                OnDownProgress(*p->url, p->received, p->total);
                return 0;
            }
            case DownloadMessage::Error: {
                auto* p = static_cast<const DownErrorParam*>(payload);
                if (p->report) OnTransferReport(*p->url, *p->report);
                OnDownError(*p->url);
                return 0;
            }
        }
        return 0;
    }

    void OnDestroy() override {
        StopWorkers();
        TBase::OnDestroy();
    }

    DownloadWorkers m_workers{kMostDownloadsInFlight};

private:
    // Once the window is gone no worker may reach it, and every worker winds down.
    void StopWorkers() {
        m_port->Close();
        m_channel->RequestStop();
        m_workers.Stop();
    }

    std::shared_ptr<platform::WindowPort> m_port;
    std::shared_ptr<DownloadChannel> m_channel;
};
