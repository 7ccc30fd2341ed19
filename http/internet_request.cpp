#include "http/internet_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/built_in_receive_timeout.h"
#include "http/transport_security.h"

namespace http {
namespace {

// Body bytes held between the connection and the reader. When it is full the
// transfer pauses, and the kernel's socket buffer holds back the sender.
constexpr size_t kBufferCapacity = 1 << 20;
constexpr long kReceiveChunk = 256 * 1024;
constexpr std::chrono::milliseconds kPollSlice{100};
constexpr long kMaxRedirects = 20;

std::atomic<int64_t> g_defaultReceiveTimeoutMs{BuiltInReceiveTimeoutMs()};

struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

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

// One easy handle driven by the caller's thread through the multi handle of the
// session's connections, or through one of its own when all are borrowed.
class InternetRequest::Transfer {
public:
    explicit Transfer(const InternetSession& session)
        : m_session(session),
          m_pool(m_session.connections ? m_session.connections->TryBorrow() : std::nullopt),
          m_ownMulti(m_pool ? nullptr : curl_multi_init()),
          m_multi(m_pool ? static_cast<CURLM*>(m_pool->Multi()) : m_ownMulti.get()),
          m_easy(curl_easy_init()) {}

    // The connection stays in the multi handle for the next request.
    ~Transfer() {
        if (m_added) curl_multi_remove_handle(m_multi, m_easy.get());
    }

    // range: "first-" or "first-last", empty for the whole body.
    std::error_code Configure(const std::string& url, std::string range,
                              const std::string& ifRange) {
        if (!m_multi || !m_easy) return InternetErrc::LibcurlUnavailable;
        // A server that ignores the range, or whose version no longer matches
        // ifRange, answers 200 with the whole body, which the caller may take instead.
        if (!range.empty()) {
            m_range = std::move(range);
            curl_easy_setopt(m_easy.get(), CURLOPT_RANGE, m_range.c_str());
            if (!ifRange.empty() && !AddRequestHeader("If-Range: " + ifRange))
                return InternetErrc::LibcurlUnavailable;
        }
        if (!m_session.cacheable &&
            (!AddRequestHeader("Cache-Control: no-cache") || !AddRequestHeader("Pragma: no-cache")))
            return InternetErrc::LibcurlUnavailable;
        CURL* easy = m_easy.get();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        ApplyTransportSecurity(easy, url);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_session.agent.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_requestHeaders.get());
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(m_session.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveChunk);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        return {};
    }

    std::error_code Send() {
        for (int attempt = 0;; ++attempt) {
            if (std::error_code error = Start()) return error;
            if (std::error_code error = Pump([this] { return m_headersComplete; })) return error;
            if (m_headersComplete) return {};
            if (!IsConnectFailure(m_result) || attempt >= m_session.connectRetries)
                return CurlError(m_result);
            if (std::error_code error = Pause(m_session.connectBackoff)) return error;
        }
    }

    std::string QueryInfo(HttpQuery what) const {
        if (what == HttpQuery::StatusCode) return std::to_string(m_status);
        const std::string_view name = HeaderName(what);
        for (const auto& [key, value] : m_headers)
            if (EqualsIgnoringCase(key, name)) return value;
        return {};
    }

    platform::ErrorOr<size_t> Read(void* buffer, size_t max) {
        if (max == 0) return size_t{0};
        const platform::ErrorOr<bool> hasBody = AwaitBody();
        if (!hasBody) return hasBody.error();
        if (!*hasBody) return size_t{0};
        const size_t count = std::min(max, Buffered());
        std::memcpy(buffer, m_body.data() + m_bodyOffset, count);
        m_bodyOffset += count;
        return count;
    }

    platform::ErrorOr<size_t> QueryDataAvailable() {
        const platform::ErrorOr<bool> hasBody = AwaitBody();
        if (!hasBody) return hasBody.error();
        return *hasBody ? Buffered() : size_t{0};
    }

private:
    size_t Buffered() const { return m_body.size() - m_bodyOffset; }

    // False when libcurl lacks the memory for it. Appending to a list that is not
    // empty keeps its head, and a failure leaves the list as it was.
    bool AddRequestHeader(const std::string& line) {
        curl_slist* list = curl_slist_append(m_requestHeaders.get(), line.c_str());
        if (list && !m_requestHeaders) m_requestHeaders.reset(list);
        return list != nullptr;
    }

    std::error_code Start() {
        if (m_added) curl_multi_remove_handle(m_multi, m_easy.get());
        m_added = false;
        m_done = false;
        m_result = CURLE_OK;
        m_connected = false;
        m_paused = false;
        m_headersComplete = false;
        m_status = 0;
        m_headers.clear();
        m_body.clear();
        m_bodyOffset = 0;
        m_rateWaited = {};
        m_rateBytes = m_bodyBytes;
        if (curl_multi_add_handle(m_multi, m_easy.get()) != CURLM_OK)
            return InternetErrc::CannotStart;
        m_added = true;
        return {};
    }

    // True when body bytes are buffered, false at the clean end of the body.
    platform::ErrorOr<bool> AwaitBody() {
        if (Buffered() > 0) return true;
        m_body.clear();
        m_bodyOffset = 0;
        if (m_paused) {
            m_paused = false;
            curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
        }
        if (std::error_code error = Pump([this] { return Buffered() > 0; })) return error;
        if (Buffered() > 0) return true;
        if (m_result != CURLE_OK) return CurlError(m_result);
        return false;
    }

    // Drives the transfer until satisfied() holds or it has ended. Only the time spent
    // here waiting in vain counts towards the receive time-out.
    template <class Satisfied>
    std::error_code Pump(Satisfied satisfied) {
        auto lastActivity = std::chrono::steady_clock::now();
        uint64_t seenActivity = m_activity;
        for (;;) {
            if (StopRequested()) return InternetErrc::Stopped;
            int running = 0;
            if (curl_multi_perform(m_multi, &running) != CURLM_OK)
                return InternetErrc::TransferFailed;
            CollectResult();
            if (satisfied() || m_done) return {};
            const auto now = std::chrono::steady_clock::now();
            if (m_activity != seenActivity) {
                seenActivity = m_activity;
                lastActivity = now;
            } else if (m_connected && now - lastActivity >= m_session.receiveTimeout) {
                return InternetErrc::ReceiveTimeout;
            }
            if (TooSlow(now)) return InternetErrc::ReceiveTimeout;
            curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(kPollSlice.count()), nullptr);
        }
    }

    // Whether the body has brought too little over the waiting time of a whole
    // receive time-out. Only waiting inside the calls counts, as for a stall.
    bool TooSlow(std::chrono::steady_clock::time_point now) {
        const auto waited = now - std::exchange(m_lastPump, now);
        if (!m_headersComplete || waited > kPollSlice * 2) return false;
        m_rateWaited += waited;
        if (m_rateWaited < m_session.receiveTimeout) return false;
        const bool tooSlow =
            m_bodyBytes - m_rateBytes < InternetSession::kMinimumBytesPerReceiveTimeout;
        m_rateWaited = {};
        m_rateBytes = m_bodyBytes;
        return tooSlow;
    }

    void CollectResult() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            m_done = true;
            m_result = message->data.result;
        }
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

    static int OnConnected(void* self, char*, char*, int, int) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->m_connected = true;
        ++transfer->m_activity;
        return CURL_PREREQFUNC_OK;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->StopRequested() ? 1 : 0;
    }

    // Each response's header block, redirects and interim responses included; only
    // the block of the final response is kept.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        ++transfer->m_activity;
        if (line.substr(0, 5) == "HTTP/") {
            transfer->m_headers.clear();
            const auto space = line.find(' ');
            transfer->m_status = space == std::string_view::npos
                                     ? 0
                                     : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        } else if (Trim(line).empty()) {
            transfer->m_headersComplete = transfer->IsFinalResponse();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            transfer->m_headers.emplace_back(Trim(line.substr(0, colon)),
                                             Trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    bool IsFinalResponse() const {
        if (m_status >= 100 && m_status < 200) return false;
        const bool redirect = m_status >= 300 && m_status < 400;
        const bool hasLocation = std::any_of(m_headers.begin(), m_headers.end(), [](auto& header) {
            return EqualsIgnoringCase(header.first, "Location");
        });
        return !(redirect && hasLocation);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t length = size * count;
        // Bodies of redirects and interim responses are not the caller's.
        if (!transfer->m_headersComplete) return length;
        if (transfer->Buffered() >= kBufferCapacity) {
            transfer->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        ++transfer->m_activity;
        transfer->m_bodyBytes += length;
        transfer->m_body.insert(transfer->m_body.end(), data, data + length);
        return length;
    }

    const InternetSession m_session;
    // Given back only after the easy handle below has left its multi handle,
    // which keeps its connection.
    std::optional<ConnectionPool::Lease> m_pool;
    std::unique_ptr<CURLM, MultiCleanup> m_ownMulti;
    CURLM* m_multi;
    std::unique_ptr<CURL, EasyCleanup> m_easy;
    std::unique_ptr<curl_slist, ListCleanup> m_requestHeaders;
    bool m_added = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    bool m_connected = false;
    bool m_paused = false;
    std::string m_range;
    uint64_t m_activity = 0;
    // The minimum rate's window: waiting time and body bytes at its start.
    std::chrono::steady_clock::time_point m_lastPump = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration m_rateWaited{};
    uint64_t m_bodyBytes = 0;
    uint64_t m_rateBytes = 0;
    bool m_headersComplete = false;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<char> m_body;
    size_t m_bodyOffset = 0;
};

platform::ErrorOr<InternetRequest> InternetRequest::Open(const InternetSession& session,
                                               const std::string& url, uint64_t resumeFrom,
                                               const std::string& ifRange) {
    auto transfer = std::make_unique<Transfer>(session);
    const std::string range = resumeFrom > 0 ? std::to_string(resumeFrom) + "-" : "";
    if (std::error_code error = transfer->Configure(url, range, ifRange)) return error;
    if (std::error_code error = transfer->Send()) return error;
    return InternetRequest(std::move(transfer));
}

platform::ErrorOr<InternetRequest> InternetRequest::OpenRange(const InternetSession& session,
                                                    const std::string& url, uint64_t first,
                                                    uint64_t last, const std::string& ifRange) {
    auto transfer = std::make_unique<Transfer>(session);
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    if (std::error_code error = transfer->Configure(url, range, ifRange)) return error;
    if (std::error_code error = transfer->Send()) return error;
    return InternetRequest(std::move(transfer));
}

InternetRequest::InternetRequest(std::unique_ptr<Transfer> transfer)
    : m_transfer(std::move(transfer)) {}

InternetRequest::~InternetRequest() = default;
InternetRequest::InternetRequest(InternetRequest&& other) noexcept = default;
InternetRequest& InternetRequest::operator=(InternetRequest&& other) noexcept = default;

std::string InternetRequest::QueryInfo(HttpQuery what) const { return m_transfer->QueryInfo(what); }

platform::ErrorOr<size_t> InternetRequest::Read(void* buffer, size_t max) {
    return m_transfer->Read(buffer, max);
}

platform::ErrorOr<size_t> InternetRequest::QueryDataAvailable() { return m_transfer->QueryDataAvailable(); }

}  // namespace http
