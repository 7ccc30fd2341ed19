#include "download/download_channel.h"

DownloadChannel::DownloadChannel(std::shared_ptr<platform::WindowPort> port, Dispatch dispatch)
    : m_port(std::move(port)), m_dispatch(std::move(dispatch)) {}

bool DownloadChannel::IsWindow() const { return m_port->IsWindow(); }

std::optional<intptr_t> DownloadChannel::SendMessage(DownloadMessage message, const void* payload) {
    // The dispatch runs only while the port is open, that is while the engine
    // that owns the dispatch still exists.
    return m_port->Send([this, message, payload] { return m_dispatch(message, payload); });
}

void DownloadChannel::PostProgress(const std::string& url, int32_t received, int32_t total) {
    // Enough to keep both threads busy; a window that stalls holds the worker
    // back after this many steps.
    constexpr size_t kProgressInFlight = 256;
    m_port->Post(
        [this, url, received, total] {
            ProgressParam progress{&url, received, total};
            m_dispatch(DownloadMessage::Progress, &progress);
        },
        kProgressInFlight);
}

bool DownloadChannel::StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

void DownloadChannel::RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
