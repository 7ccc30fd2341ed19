#pragma once
// One request's transfer as its reader and its transfer loop share it: the
// libcurl easy handle, the final response's status and headers, and a bounded
// buffer of body bytes between the connection and the reader. The loop's thread
// runs libcurl's callbacks, which fill it; the reader's thread takes the bytes
// and waits for news. A full buffer pauses the transfer, so that a slow reader
// holds back the server rather than filling memory; once the reader has taken
// half of it, it asks the loop to let the transfer go on.
//
// Each call says which of the two threads makes it; a transfer is in at most
// one loop at a time, and the reader starts it again only once it has ended.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/transfer_policy.h"
#include "platform/error_or.h"

namespace http {

// What one request asks for.
struct TransferRequest {
    std::string url;
    // "first-" or "first-last", empty for the whole body.
    std::string range;
    // A validator for "If-Range", with a range only.
    std::string ifRange;
    std::string agent;
    std::chrono::milliseconds connectTimeout{30000};
    // Whether a cache on the way may answer with what it holds.
    bool cacheable = false;
};

class Transfer {
public:
    // What the reader sees of the transfer at one moment.
    struct News {
        // Grows with every sign of life: connected, a header, body bytes, the end.
        uint64_t activity = 0;
        // The request went out on a connection: from here on silence is a stall.
        bool connected = false;
        bool headersComplete = false;
        bool done = false;
        CURLcode result = CURLE_OK;
        size_t buffered = 0;
        // Body bytes of the final response so far, over every start.
        uint64_t bodyBytes = 0;
    };

    // Reader's thread: a transfer set up as policy says, not started yet. An
    // https request offers HTTP/2 and waits for a connection being made to the
    // origin rather than opening one beside it, so that it may become one of
    // that connection's streams. LibcurlUnavailable when libcurl lacks the
    // memory for it.
    static platform::ErrorOr<std::shared_ptr<Transfer>> Create(const TransferRequest& request,
                                                               const TransferPolicy& policy);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Reader's thread, while the transfer is not in a loop: forgets the answer
    // of the start before, for a new one.
    void Reset();
    // Reader's thread. Blocks until the activity differs from seenActivity or
    // bound has passed; what the transfer stands at then. Only what a reader
    // waits for ends the wait early (see WakeReader); any other sign of life
    // shows when bound has passed, soon enough to tell a stall.
    News WaitForNews(uint64_t seenActivity, std::chrono::milliseconds bound);
    // Reader's thread, non-blocking: what the transfer stands at now.
    News Look() const;
    // Reader's thread, non-blocking: copies at most max buffered body bytes into
    // buffer and gives their count. True in askResume when the reader's drain
    // lets a paused transfer go on, which the loop must be asked to do.
    size_t TakeBody(void* buffer, size_t max, bool& askResume);
    // Reader's thread, once the headers are complete: the final response's
    // status code, 0 when none came; and the named header's value, empty when
    // the response lacks it.
    int Status() const;
    std::string Header(std::string_view name) const;
    // Reader's thread, once the headers are complete: whether the server
    // answered the first request of this start over HTTP/2.
    bool AnsweredOverHttp2() const;
    // Any thread: whether the request offers HTTP/2, and so may become a stream
    // of a connection it shares with others.
    bool OffersHttp2() const { return m_offersHttp2; }

    // Loop's thread.
    CURL* Easy() const { return m_easy.get(); }
    // heldConnections counts the loop's transfers paused for their readers on
    // a connection they share with others; this one adds itself while it is.
    void Started(std::atomic<int>* heldConnections);
    // libcurl's result, once the transfer has left the loop's multi handle.
    void Finished(CURLcode result);
    // The reader asked for the transfer to go on: true when it still waits paused.
    bool TakeResume();
    // After each pass over libcurl's work: wakes the reader if the pass brought
    // what it waits for (the final headers complete, bytes into an empty
    // buffer). Once per pass rather than at each callback: a small answer's
    // headers, body and end, which come in one pass, then cost the reader one
    // thread switch, the end's (see Finished).
    void WakeReader();

private:
    Transfer(const TransferPolicy& policy, CURL* easy);
    std::error_code Configure(const TransferRequest& request, const TransferPolicy& policy);
    // False when libcurl lacks the memory for the line.
    bool AddRequestHeader(const std::string& line);
    bool IsFinalResponse() const;
    size_t Buffered() const { return m_body.size() - m_bodyOffset; }
    // Holding the lock.
    News NewsNow() const;
    // Loop's thread, holding the lock: the transfer pauses, or is no longer paused.
    void EnterPause();
    void LeavePause();

    static int OnConnected(void* self, char*, char*, int, int);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct ListCleanup {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    const size_t m_bufferCapacity;
    const std::unique_ptr<CURL, EasyCleanup> m_easy;
    std::unique_ptr<curl_slist, ListCleanup> m_requestHeaders;
    std::string m_range;
    bool m_offersHttp2 = false;
    std::atomic<int>* m_heldConnections = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_news;
    uint64_t m_activity = 0;
    bool m_connected = false;
    bool m_headersComplete = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    // Paused by the write callback, whether on a shared connection, and whether
    // the reader asked to go on.
    bool m_paused = false;
    bool m_holdsConnection = false;
    bool m_resumeAsked = false;
    // Something the reader waits for came since the loop last woke it.
    bool m_readerNews = false;
    int m_status = 0;
    // The major HTTP version of the first status line of this start.
    int m_firstVersion = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<char> m_body;
    size_t m_bodyOffset = 0;
    uint64_t m_bodyBytes = 0;
};

}  // namespace http
