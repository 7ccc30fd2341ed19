#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: canned replies per path, faulty ones
// included (wrong lengths, cut or stalled connections, slow headers, redirects), and
// plain files served from a folder. Each connection is served on its own thread and
// closed after one reply unless the server keeps connections alive; every wait
// inside the server ends as soon as it is destroyed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CannedReply {
    enum class Length {
        Exact,     // Content-Length is the body's size
        Absent,    // no Content-Length; the end of the body is the end of the connection
        Declared,  // Content-Length is declaredLength, whatever the body holds
        Chunked,   // chunked transfer coding; the last chunk ends the body
    };

    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Length length = Length::Exact;
    uint64_t declaredLength = 0;
    // Close the connection after this many body bytes.
    std::optional<size_t> cutAfter;
    // Send this many body bytes, then nothing more while the server lives.
    std::optional<size_t> stallAfter;
    std::chrono::milliseconds delayBeforeHeaders{0};
    std::chrono::milliseconds delayBeforeBody{0};
    // The body goes out in pieces of chunkSize bytes (0: all at once) with this pause
    // between them.
    size_t chunkSize = 0;
    std::chrono::milliseconds delayBetweenChunks{0};
    // Adds a Location header; a status that is not 3xx becomes "302 Found".
    std::optional<std::string> redirectTo;
    // A request for "Range: bytes=N-" within the body is answered "206 Partial
    // Content" with the body from N and its Content-Range; the cut and stall points
    // then count from N. As a production server does, a request whose If-Range
    // is neither the reply's strong ETag nor its Last-Modified gets the whole
    // body instead, unless the reply ignoresIfRange.
    // "Range: bytes=N-M" is answered the same way with bytes N to M, unless
    // rangeFault makes the answer misbehave.
    bool acceptsRanges = false;
    bool ignoresIfRange = false;
    enum class RangeFault {
        None,
        Unsatisfiable,  // "416 Range Not Satisfiable", whatever the range
        ShiftedByOne,   // the bytes and Content-Range of the range one byte on
        WrongTotal,     // the right bytes, with a Content-Range of another total
    };
    RangeFault rangeFault = RangeFault::None;
    // The body goes out this many times in a row, and an exact length counts every
    // copy: gigabytes from a small pattern, never held whole. Cuts, stalls, chunks
    // and ranges apply only to a body sent once.
    uint64_t repeats = 1;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // as it came on the request line
    std::string path;    // the target's path, without its query, percent-decoded
    std::vector<std::pair<std::string, std::string>> headers;
    // Which connection it came on: 1 for the first the server accepted, and so on.
    size_t connection = 0;

    // The first value of the named header (case-insensitive), or nothing.
    std::optional<std::string> Header(const std::string& name) const;
};

class FaultServer {
public:
    // Listens on 127.0.0.1 at a port the system picks. Throws when it cannot.
    FaultServer();
    // Ends every connection, parked ones included, and returns once all are closed.
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:PORT"
    std::string Origin() const;

    // Successive requests of this decoded path get successive replies; the last one
    // repeats. Unrouted paths get 404.
    void Route(const std::string& path, std::vector<CannedReply> replies);

    // GET urlPrefix + name serves the file folder/name, name being percent-decoded
    // UTF-8 (on POSIX, backslashes stay literal characters of the file name; Windows
    // takes them as separators); 404 when it is absent or climbs out of folder.
    // Ranges are served as a production server serves them.
    void ServeDirectory(const std::string& urlPrefix, const std::string& folder);

    // From now on, a connection whose reply goes out whole with its exact length
    // stays open for the client's next request, as a production server's would.
    void KeepConnectionsAlive();

    // Any thread: every request received so far, in order of arrival.
    std::vector<RecordedRequest> Requests() const;

    // Blocks until at least n requests have arrived or bound has passed; true when
    // they have arrived.
    bool WaitForRequests(size_t n, std::chrono::milliseconds bound) const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Percent-decodes text; a '%' not followed by two hex digits stays as it is.
std::string PercentDecode(const std::string& text);

}  // namespace testsupport
