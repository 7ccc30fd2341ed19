/*
 * Carries one HTTP GET from libcurl's callbacks to a blocking reader. Create sets up the easy
 * handle; while a loop drives it, OnHeader keeps the final response's status and headers, and
 * OnBody fills the buffer that TakeBody drains. Both threads meet under one mutex: callbacks raise
 * the activity count, but only WakeReader and Finished signal the condition variable. A full
 * buffer pauses the transfer until TakeBody asks for a resume and TakeResume clears the pause.
 * Started precedes the loop's work, Finished ends it, and Reset comes before another start.
 */
#include "http/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "http/internet_error.h"
#include "http/transport_security.h"

namespace http {
namespace {

constexpr long kMaxRedirects = 20;

// Header names match in any letter case, so "ETag" finds the "etag" an HTTP/2 server sends. The
// casts matter: std::tolower is undefined for a negative char.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Also strips the CR LF that libcurl leaves on header lines, so a block's closing line becomes
// empty. The result points into text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

platform::ErrorOr<std::shared_ptr<Transfer>> Transfer::Create(const TransferRequest& request,
                                                              const TransferPolicy& policy) {
    CURL* easy = curl_easy_init();
    if (!easy) return make_error_code(InternetErrc::LibcurlUnavailable);
    std::shared_ptr<Transfer> transfer(new Transfer(policy, easy));
    if (std::error_code error = transfer->Configure(request, policy)) return error;
    return transfer;
}

Transfer::Transfer(const TransferPolicy& policy, CURL* easy)
    : m_bufferCapacity(policy.bodyBuffer), m_easy(easy) {}

Transfer::~Transfer() = default;

std::error_code Transfer::Configure(const TransferRequest& request, const TransferPolicy& policy) {
    CURL* easy = m_easy.get();
    // A server that ignores the range, or whose version no longer matches
    // ifRange, answers 200 with the whole body, which the caller may take instead.
    if (!request.range.empty()) {
        m_range = request.range;
        curl_easy_setopt(easy, CURLOPT_RANGE, m_range.c_str());
        if (!request.ifRange.empty() && !AddRequestHeader("If-Range: " + request.ifRange))
            return InternetErrc::LibcurlUnavailable;
    }
    if (!request.cacheable &&
        (!AddRequestHeader("Cache-Control: no-cache") || !AddRequestHeader("Pragma: no-cache")))
        return InternetErrc::LibcurlUnavailable;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    ApplyTransportSecurity(easy, request.url);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.agent.c_str());
    // libcurl keeps this pointer rather than a copy, so the list lives in the object and is set
    // only after the last header is added; null, when no header was needed, adds none.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_requestHeaders.get());
    // Without this a proxy's 200 to CONNECT would reach OnHeader and pass for the final response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Bodies stay as sent, so the byte counts agree with Content-Length and range offsets even if
    // the server compresses.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only TLS offers HTTP/2 (by ALPN). A plain http request does not wait for
    // another's connection, which could never carry it beside the other.
    m_offersHttp2 = IsHttps(request.url);
    if (m_offersHttp2) {
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, policy.receiveChunk);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    return {};
}

bool Transfer::AddRequestHeader(const std::string& line) {
    // Appending to a list that is not empty keeps its head, and a failure leaves
    // the list as it was.
    curl_slist* list = curl_slist_append(m_requestHeaders.get(), line.c_str());
    // Only the first append gives a new head; resetting to the head already owned would free the
    // list.
    if (list && !m_requestHeaders) m_requestHeaders.reset(list);
    return list != nullptr;
}

// m_activity and m_bodyBytes carry on across starts: an activity count seen in an earlier start
// cannot recur, and body bytes add up.
void Transfer::Reset() {
    std::lock_guard lock(m_mutex);
    m_connected = false;
    m_headersComplete = false;
    m_done = false;
    m_result = CURLE_OK;
    m_paused = false;
    m_resumeAsked = false;
    m_readerNews = false;
    m_status = 0;
    m_firstVersion = 0;
    m_headers.clear();
    m_body.clear();
    m_bodyOffset = 0;
}

Transfer::News Transfer::WaitForNews(uint64_t seenActivity, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // A timed wait costs a trip through the scheduler even for no time at all,
    // under wine a round trip to its server: at one look per read, that was
    // most of a download's time there.
    if (bound > std::chrono::milliseconds::zero())
        m_news.wait_for(lock, bound, [&] { return m_activity != seenActivity; });
    return NewsNow();
}

Transfer::News Transfer::Look() const {
    std::lock_guard lock(m_mutex);
    return NewsNow();
}

Transfer::News Transfer::NewsNow() const {
    return {m_activity, m_connected, m_headersComplete, m_done, m_result, Buffered(), m_bodyBytes};
}

size_t Transfer::TakeBody(void* buffer, size_t max, bool& askResume) {
    std::lock_guard lock(m_mutex);
    const size_t count = std::min(max, Buffered());
    std::memcpy(buffer, m_body.data() + m_bodyOffset, count);
    m_bodyOffset += count;
    if (Buffered() == 0) {
        m_body.clear();
        m_bodyOffset = 0;
    }
    // With a capacity of 100, a paused transfer waits at 51 buffered bytes and is asked for at 50.
    // m_resumeAsked limits this to one request per pause, until LeavePause clears it.
    askResume = m_paused && !m_resumeAsked && Buffered() <= m_bufferCapacity / 2;
    if (askResume) m_resumeAsked = true;
    return count;
}

int Transfer::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string Transfer::Header(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : m_headers)
        if (EqualsIgnoringCase(key, name)) return value;
    return {};
}

bool Transfer::AnsweredOverHttp2() const {
    std::lock_guard lock(m_mutex);
    return m_firstVersion == 2;
}

void Transfer::Started(std::atomic<int>* heldConnections) {
    std::lock_guard lock(m_mutex);
    m_heldConnections = heldConnections;
}

void Transfer::Finished(CURLcode result) {
    {
        std::lock_guard lock(m_mutex);
        // A transfer can end while paused, so its share of the held connections is given back
        // here.
        LeavePause();
        m_done = true;
        m_result = result;
        m_readerNews = false;
        ++m_activity;
    }
    m_news.notify_all();
}

void Transfer::WakeReader() {
    {
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_readerNews, false)) return;
    }
    m_news.notify_all();
}

// False when the transfer has ended or is not paused. The pause is cleared and the lock released
// before libcurl can be resumed, because curl_easy_pause may call OnBody at once, which locks
// again and may enter a fresh pause.
bool Transfer::TakeResume() {
    std::lock_guard lock(m_mutex);
    const bool paused = m_paused;
    LeavePause();
    return paused;
}

void Transfer::EnterPause() {
    if (m_paused) return;
    m_paused = true;
    long version = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version);
    // Only an HTTP/2 connection carries other streams that a pause could hold back; an HTTP/1.1
    // one is the transfer's own.
    m_holdsConnection = version == CURL_HTTP_VERSION_2_0 && m_heldConnections;
    if (m_holdsConnection) ++*m_heldConnections;
}

// m_holdsConnection pairs each decrement with one increment, so a call on a transfer that is not
// paused leaves the counter alone.
void Transfer::LeavePause() {
    if (m_holdsConnection) --*m_heldConnections;
    m_holdsConnection = false;
    m_paused = false;
    m_resumeAsked = false;
}

// A 302 with Location is passed over because libcurl follows it, while a 304 without Location is
// the answer itself. An unreadable status, kept as 0, also counts as final.
bool Transfer::IsFinalResponse() const {
    if (m_status >= 100 && m_status < 200) return false;
    const bool redirect = m_status >= 300 && m_status < 400;
    const bool hasLocation = std::any_of(m_headers.begin(), m_headers.end(), [](auto& header) {
        return EqualsIgnoringCase(header.first, "Location");
    });
    return !(redirect && hasLocation);
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(self);
    std::lock_guard lock(transfer->m_mutex);
    transfer->m_connected = true;
    ++transfer->m_activity;
    return CURL_PREREQFUNC_OK;
}

// Each response's header block, redirects and interim responses included; only
// the block of the final response is kept, and nothing after it (trailers).
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    std::lock_guard lock(transfer->m_mutex);
    ++transfer->m_activity;
    if (transfer->m_headersComplete) return size * count;
    if (line.substr(0, 5) == "HTTP/") {
        transfer->m_headers.clear();
        const auto space = line.find(' ');
        // In "HTTP/1.1 206 Partial Content" the space is at 8, so the three characters from 9 give
        // 206; "HTTP/2 200" works the same from 7.
        transfer->m_status = space == std::string_view::npos
                                 ? 0
                                 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        if (transfer->m_firstVersion == 0 && line.size() > 5)
            transfer->m_firstVersion = line[5] - '0';
    } else if (Trim(line).empty()) {
        transfer->m_headersComplete = transfer->IsFinalResponse();
        transfer->m_readerNews = transfer->m_headersComplete;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer->m_headers.emplace_back(Trim(line.substr(0, colon)),
                                         Trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    std::lock_guard lock(transfer->m_mutex);
    // Bodies of redirects and interim responses are not the reader's.
    if (!transfer->m_headersComplete) return length;
    // Checked before storing, so the buffer may pass its capacity by one chunk: at 90 of 100
    // bytes, 30 more are taken and make 120, and the next chunk pauses. Nothing of a refused chunk
    // may be kept, since libcurl delivers it again after the pause.
    if (transfer->Buffered() >= transfer->m_bufferCapacity) {
        transfer->EnterPause();
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer->Buffered() == 0) transfer->m_readerNews = true;
    std::vector<char>& body = transfer->m_body;
    // Bytes the reader took make room at the front before the buffer grows.
    if (transfer->m_bodyOffset > 0 && body.size() + length > transfer->m_bufferCapacity) {
        // With capacity 100, 90 bytes held of which 60 are taken, and 30 arriving, the front 60 go
        // and the buffer ends at 60 bytes instead of 120.
        body.erase(body.begin(), body.begin() + static_cast<ptrdiff_t>(transfer->m_bodyOffset));
        transfer->m_bodyOffset = 0;
    }
    body.insert(body.end(), data, data + length);
    transfer->m_bodyBytes += length;
    ++transfer->m_activity;
    return length;
}

}  // namespace http
