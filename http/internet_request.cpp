#include "http/internet_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "http/built_in_receive_timeout.h"
#include "http/transfer.h"
#include "http/transfer_loop.h"

namespace http {
namespace {

constexpr std::chrono::milliseconds kPollSlice{100};

std::atomic<int64_t> g_defaultReceiveTimeoutMs{BuiltInReceiveTimeoutMs()};

std::string_view HeaderName(HttpQuery what) {
    switch (what) {
        case HttpQuery::LastModified:
            return "Last-Modified";
        case HttpQuery::ETag:
            return "ETag";
        case HttpQuery::ContentLength:
            return "Content-Length";
        case HttpQuery::ContentRange:
            return "Content-Range";
        case HttpQuery::TransferEncoding:
            return "Transfer-Encoding";
        case HttpQuery::StatusCode:
            break;
    }
    return {};
}

bool IsConnectFailure(CURLcode code) {
    // Without an overall time-out the only time-out libcurl reports is the connect one.
    return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

std::chrono::milliseconds InternetSession::DefaultReceiveTimeout() {
    return std::chrono::milliseconds(g_defaultReceiveTimeoutMs.load());
}

void InternetSession::SetDefaultReceiveTimeout(std::chrono::milliseconds timeout) {
    g_defaultReceiveTimeoutMs.store(timeout.count());
}

// The caller's side of one transfer: it starts the transfer on its transport's
// loop, waits for what the caller asked, and measures the waiting against the
// receive time-out.
class InternetRequest::Receiver {
public:
    explicit Receiver(const InternetSession& session)
        : m_session(session),
          m_transport(m_session.transport ? m_session.transport : std::make_shared<Transport>()) {}

    // The loop ends and destroys a transfer still under way on its own thread,
    // and keeps the connection for the next request. One that has ended is out
    // of the loop already: waking the loop for it would cost a thread switch
    // per request.
    ~Receiver() {
        if (m_transfer && !m_transfer->Look().done) m_loop->Release(std::move(m_transfer));
    }

    // range: "first-" or "first-last", empty for the whole body.
    std::error_code Open(const std::string& url, std::string range, const std::string& ifRange) {
        m_url = url;
        platform::ErrorOr<Transport::Route> route = m_transport->RouteFor(url);
        if (!route) return route.error();
        m_loop = std::move(route->loop);
        platform::ErrorOr<std::shared_ptr<Transfer>> transfer =
            Transfer::Create({url, std::move(range), ifRange, m_session.agent,
                              m_session.connectTimeout, m_session.cacheable},
                             route->policy);
        if (!transfer) return transfer.error();
        m_transfer = std::move(*transfer);
        return Send();
    }

    std::string QueryInfo(HttpQuery what) const {
        if (what == HttpQuery::StatusCode) return std::to_string(m_transfer->Status());
        return m_transfer->Header(HeaderName(what));
    }

    platform::ErrorOr<size_t> Read(void* buffer, size_t max) {
        if (max == 0) return size_t{0};
        const platform::ErrorOr<bool> hasBody = AwaitBody();
        if (!hasBody) return hasBody.error();
        if (!*hasBody) return size_t{0};
        bool askResume = false;
        const size_t count = m_transfer->TakeBody(buffer, max, askResume);
        if (askResume) m_loop->Resume(m_transfer);
        return count;
    }

    platform::ErrorOr<size_t> QueryDataAvailable() {
        const platform::ErrorOr<bool> hasBody = AwaitBody();
        if (!hasBody) return hasBody.error();
        return *hasBody ? m_news.buffered : size_t{0};
    }

private:
    std::error_code Send() {
        for (int attempt = 0;; ++attempt) {
            Start();
            if (std::error_code error =
                    Pump([](const Transfer::News& news) { return news.headersComplete; }))
                return error;
            if (m_news.headersComplete) {
                // Every answer tells what its origin speaks.
                m_transport->Learned(m_url, m_transfer->AnsweredOverHttp2());
                return {};
            }
            if (!IsConnectFailure(m_news.result) || attempt >= m_session.connectRetries)
                return CurlError(m_news.result);
            if (std::error_code error = Pause(m_session.connectBackoff)) return error;
        }
    }

    // Hands the transfer to the loop afresh; it is in none now.
    void Start() {
        m_transfer->Reset();
        m_news = m_transfer->Look();
        m_rateWaited = {};
        m_rateBytes = m_news.bodyBytes;
        m_loop->Start(m_transfer);
    }

    // True when body bytes are buffered, false at the clean end of the body.
    platform::ErrorOr<bool> AwaitBody() {
        if (std::error_code error =
                Pump([](const Transfer::News& news) { return news.buffered > 0; }))
            return error;
        if (m_news.buffered > 0) return true;
        if (m_news.result != CURLE_OK) return CurlError(m_news.result);
        return false;
    }

    // Waits until satisfied(news) holds or the transfer has ended. Only the time
    // spent here waiting in vain counts towards the receive time-out.
    template <class Satisfied>
    std::error_code Pump(Satisfied satisfied) {
        auto lastActivity = std::chrono::steady_clock::now();
        uint64_t seenActivity = m_news.activity;
        // The first look does not wait: what was asked may be there already.
        std::chrono::milliseconds wait{0};
        for (;;) {
            if (StopRequested()) return InternetErrc::Stopped;
            m_news = m_transfer->WaitForNews(seenActivity, wait);
            wait = kPollSlice;
            if (satisfied(m_news) || m_news.done) return {};
            const auto now = std::chrono::steady_clock::now();
            // A plain http transfer has its connection to itself.
            const bool heldUp = m_transfer->OffersHttp2() && m_loop->ReaderHoldsSharedConnection();
            if (m_news.activity != seenActivity || heldUp) {
                seenActivity = m_news.activity;
                lastActivity = now;
            } else if (m_news.connected && now - lastActivity >= m_session.receiveTimeout) {
                return InternetErrc::ReceiveTimeout;
            }
            if (TooSlow(now, heldUp)) return InternetErrc::ReceiveTimeout;
        }
    }

    // Whether the body has brought too little over the waiting time of a whole
    // receive time-out. Only waiting inside the calls counts, as for a stall.
    bool TooSlow(std::chrono::steady_clock::time_point now, bool heldUp) {
        const auto waited = now - std::exchange(m_lastPump, now);
        if (!m_news.headersComplete || heldUp || waited > kPollSlice * 2) return false;
        m_rateWaited += waited;
        if (m_rateWaited < m_session.receiveTimeout) return false;
        const bool tooSlow =
            m_news.bodyBytes - m_rateBytes < InternetSession::kMinimumBytesPerReceiveTimeout;
        m_rateWaited = {};
        m_rateBytes = m_news.bodyBytes;
        return tooSlow;
    }

    std::error_code Pause(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (StopRequested()) return InternetErrc::Stopped;
            std::this_thread::sleep_for(
                std::min(kPollSlice, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         end - std::chrono::steady_clock::now())));
        }
        return {};
    }

    bool StopRequested() const { return m_session.stopRequested && m_session.stopRequested(); }

    const InternetSession m_session;
    const std::shared_ptr<Transport> m_transport;
    std::string m_url;
    std::shared_ptr<TransferLoop> m_loop;
    std::shared_ptr<Transfer> m_transfer;
    // What the transfer stood at when last looked at.
    Transfer::News m_news;
    // The minimum rate's window: waiting time and body bytes at its start.
    std::chrono::steady_clock::time_point m_lastPump = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration m_rateWaited{};
    uint64_t m_rateBytes = 0;
};

platform::ErrorOr<InternetRequest> InternetRequest::Open(const InternetSession& session,
                                                         const std::string& url,
                                                         uint64_t resumeFrom,
                                                         const std::string& ifRange) {
    auto receiver = std::make_unique<Receiver>(session);
    const std::string range = resumeFrom > 0 ? std::to_string(resumeFrom) + "-" : "";
    if (std::error_code error = receiver->Open(url, range, ifRange)) return error;
    return InternetRequest(std::move(receiver));
}

platform::ErrorOr<InternetRequest> InternetRequest::OpenRange(const InternetSession& session,
                                                              const std::string& url,
                                                              uint64_t first, uint64_t last,
                                                              const std::string& ifRange) {
    auto receiver = std::make_unique<Receiver>(session);
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    if (std::error_code error = receiver->Open(url, range, ifRange)) return error;
    return InternetRequest(std::move(receiver));
}

InternetRequest::InternetRequest(std::unique_ptr<Receiver> receiver)
    : m_receiver(std::move(receiver)) {}

InternetRequest::~InternetRequest() = default;
InternetRequest::InternetRequest(InternetRequest&& other) noexcept = default;
InternetRequest& InternetRequest::operator=(InternetRequest&& other) noexcept = default;

std::string InternetRequest::QueryInfo(HttpQuery what) const { return m_receiver->QueryInfo(what); }

platform::ErrorOr<size_t> InternetRequest::Read(void* buffer, size_t max) {
    return m_receiver->Read(buffer, max);
}

platform::ErrorOr<size_t> InternetRequest::QueryDataAvailable() {
    return m_receiver->QueryDataAvailable();
}

}  // namespace http
