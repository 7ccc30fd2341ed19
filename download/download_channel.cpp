#include "download/download_channel.h"

DownloadChannel::DownloadChannel(std::shared_ptr<platform::WindowPort> port, Dispatch dispatch)
    : m_port(std::move(port)), m_dispatch(std::move(dispatch)) {}

bool DownloadChannel::IsWindow() const { return m_port->IsWindow(); }

std::optional<intptr_t> DownloadChannel::SendMessage(DownloadMessage message, const void* payload) {
    // The dispatch runs only while the port is open, that is while the engine
    // that owns the dispatch still exists.
    return m_port->Send([this, message, payload] { return m_dispatch(message, payload); });
}

void DownloadChannel::PostProgress(const std::string& url, int64_t received, int64_t total) {
    {
        std::lock_guard lock(m_progressMutex);
        const auto [latest, first] =
            m_latestProgress.try_emplace(url, ProgressCount{received, total});
        if (!first) {
            latest->second = {received, total};
            return;
        }
    }
    // Each URL has at most one delivery queued, so only this many workers at once
    // could ever meet the bound.
    constexpr size_t kProgressInFlight = 256;
    m_port->Post([this, url] { DeliverLatestProgress(url); }, kProgressInFlight);
}

void DownloadChannel::DeliverLatestProgress(const std::string& url) {
    ProgressCount count;
    {
        std::lock_guard lock(m_progressMutex);
        const auto latest = m_latestProgress.find(url);
        count = latest->second;
        m_latestProgress.erase(latest);
    }
    ProgressParam progress{&url, count.received, count.total};
    m_dispatch(DownloadMessage::Progress, &progress);
}

void DownloadChannel::PostError(const std::string& url) {
    // The window's thread must never wait on its own queue: no limit.
    m_port->Post(
        [this, url] {
            const DownErrorParam error{&url};
            m_dispatch(DownloadMessage::Error, &error);
        },
        platform::WindowPort::kNoLimit);
}

bool DownloadChannel::StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

void DownloadChannel::RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
