/*
 * Runs an HTTP server on the loopback address that answers tests with prepared replies or files,
 * and can delay, cut, stall or misstate them. One thread accepts connections and gives each its
 * own thread, which reads a request, chooses the reply, records the request and then sends,
 * repeating while the connection is kept alive. Routes come before directories, and a 404 is the
 * last resort. A mutex guards what tests and connection threads share. Waits also watch one stop
 * socket, so a single datagram from the destructor ends the threads before they are joined.
 */
#include "tests/support/fault_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "tests/support/loopback_socket.h"

namespace testsupport {
namespace {

// Tested before each read while the end of the head is still missing, so the buffer can pass the
// limit by up to one 4096-byte chunk before the request is dropped.
constexpr size_t kMaxRequestHead = 64 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target, also in the absolute form a proxy receives.
std::string TargetPath(const std::string& target) {
    // The query goes first, so a "://" inside it is not taken for a scheme. Decoding comes last,
    // so an encoded %3F stays part of the path.
    std::string path = target.substr(0, target.find('?'));
    const auto scheme = path.find("://");
    if (scheme != std::string::npos) {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    return PercentDecode(path);
}

using Direction = LoopbackSocket::Direction;
using Readiness = LoopbackSocket::Readiness;
using Moved = LoopbackSocket::Transfer::Outcome;

// Every wait of a connection: on its socket, or a plain pause, cut short once the
// server's stop socket has its datagram.
class Waiter {
public:
    explicit Waiter(const LoopbackSocket& stop) : m_stop(stop) {}

    // True when the socket is ready; false when the server is stopping or the wait failed.
    bool WaitFor(const LoopbackSocket& socket, Direction direction) const {
        Readiness readiness;
        do readiness = socket.WaitFor(direction, &m_stop, std::nullopt);
        while (readiness == Readiness::NotYet);
        return readiness == Readiness::Ready;
    }

    // False when the server began stopping during the pause.
    bool Pause(std::chrono::milliseconds duration) const {
        // The end is fixed once, so a wait that returns early does not lengthen the pause. A zero
        // duration returns true without looking at the stop socket.
        const auto end = std::chrono::steady_clock::now() + duration;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            // NotYet means the time passed quietly. Any other result, a failed wait included,
            // counts as stopping.
            if (m_stop.WaitFor(Direction::In, nullptr, left) != Readiness::NotYet) return false;
        }
    }

    void PauseUntilStopping() const {
        while (m_stop.WaitFor(Direction::In, nullptr, std::nullopt) == Readiness::NotYet) {
        }
    }

    // A send may take only part of the data, so the rest goes round again after a new wait. False
    // means that the peer is gone, a wait failed or the server is stopping; part of the data may
    // already be out.
    bool SendAll(const LoopbackSocket& socket, std::string_view data) const {
        while (!data.empty()) {
            if (!WaitFor(socket, Direction::Out)) return false;
            const auto sent = socket.Send(data);
            if (sent.outcome == Moved::Again) continue;
            if (sent.outcome == Moved::Over) return false;
            data.remove_prefix(sent.bytes);
        }
        return true;
    }

    // Reads until the buffer holds at least `size` bytes; false on end or failure.
    bool ReceiveAtLeast(const LoopbackSocket& socket, std::string& buffer, size_t size) const {
        // Reads whatever has arrived, up to a chunk, so the buffer can end up with more than the
        // size asked for.
        char chunk[4096];
        while (buffer.size() < size) {
            if (!WaitFor(socket, Direction::In)) return false;
            const auto got = socket.Receive(chunk, sizeof chunk);
            if (got.outcome == Moved::Again) continue;
            if (got.outcome == Moved::Over) return false;
            buffer.append(chunk, got.bytes);
        }
        return true;
    }

private:
    // Only a reference, so the stop socket must outlive each Waiter.
    const LoopbackSocket& m_stop;
};

std::optional<RecordedRequest> ReceiveRequest(const Waiter& waiter, const LoopbackSocket& socket) {
    std::string buffer;
    size_t headEnd = std::string::npos;
    // The whole buffer is searched after each read, so an end mark split over two reads is still
    // found. Asking for one byte more than is there waits for any new data.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxRequestHead) return std::nullopt;
        if (!waiter.ReceiveAtLeast(socket, buffer, buffer.size() + 1)) return std::nullopt;
    }
    RecordedRequest request;
    const std::string head = buffer.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    // In "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 8 - 3 - 1 = 4
    // characters from 4 on.
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = TargetPath(request.target);
    // The head was cut before its blank line, so its last line has no line end. find then gives
    // npos, substr takes the rest, and the loop ends after that line. A request without headers
    // skips the loop.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    // A request body is read and dropped so that closing does not reset the connection.
    if (const auto length = request.Header("Content-Length")) {
        const size_t bodySize = std::stoull(*length);
        // The 4 is the blank line's end mark, and part of the body may already be in the buffer.
        // With the head ending at 100 and a body of 20 bytes, this waits until 124 are there.
        if (!waiter.ReceiveAtLeast(socket, buffer, headEnd + 4 + bodySize)) return std::nullopt;
    }
    return request;
}

std::string ResponseHead(const CannedReply& reply, bool keepAlive) {
    int status = reply.status;
    std::string reason = reply.reason;
    // Setting only redirectTo is enough to get a 302, while a status already in the 300s, such as
    // 307, is kept.
    if (reply.redirectTo && (status < 300 || status > 399)) {
        status = 302;
        reason = "Found";
    }
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (reply.redirectTo) head += "Location: " + *reply.redirectTo + "\r\n";
    switch (reply.length) {
        // Counts the full body even when a cut or stall sends less, so the client is promised
        // bytes that never arrive.
        case CannedReply::Length::Exact:
            head += "Content-Length: " + std::to_string(reply.body.size() * reply.repeats) + "\r\n";
            break;
        case CannedReply::Length::Declared:
            head += "Content-Length: " + std::to_string(reply.declaredLength) + "\r\n";
            break;
        case CannedReply::Length::Absent:
            break;
        case CannedReply::Length::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
    }
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    return head + (keepAlive ? "\r\n" : "Connection: close\r\n\r\n");
}

// The size line of a chunk: its size in hex.
std::string ChunkSizeLine(size_t size) {
    // Two hex digits for each byte of a size_t hold the largest value. to_chars writes no
    // terminator, so its end pointer gives the length: 4096 becomes "1000".
    char digits[2 * sizeof size];
    const auto end = std::to_chars(digits, digits + sizeof digits, size, 16).ptr;
    return std::string(digits, end) + "\r\n";
}

void SendReply(const Waiter& waiter, const LoopbackSocket& socket, const CannedReply& reply,
               bool keepAlive) {
    if (!waiter.Pause(reply.delayBeforeHeaders)) return;
    if (!waiter.SendAll(socket, ResponseHead(reply, keepAlive))) return;
    if (!waiter.Pause(reply.delayBeforeBody)) return;
    // Repeated bodies are sent copy by copy, so a huge reply needs memory for only one. Cuts,
    // stalls, chunk framing and pauses between chunks do not apply on this path.
    if (reply.repeats != 1) {
        for (uint64_t copy = 0; copy < reply.repeats; ++copy)
            if (!waiter.SendAll(socket, reply.body)) return;
        return;
    }
    std::string_view body = reply.body;
    // The earlier of cut and stall wins, and a missing one counts as the full body size.
    const size_t limit =
        std::min(reply.cutAfter.value_or(body.size()), reply.stallAfter.value_or(body.size()));
    body = body.substr(0, limit);
    const bool chunked = reply.length == CannedReply::Length::Chunked;
    // A chunk size of 0 means the whole body in one piece. An empty body never enters the loop.
    const size_t piece = reply.chunkSize == 0 ? body.size() : reply.chunkSize;
    while (!body.empty()) {
        const auto part = body.substr(0, piece);
        if (chunked && !waiter.SendAll(socket, ChunkSizeLine(part.size()))) return;
        // A cut or stall inside the body comes before the chunk's own end.
        if (!waiter.SendAll(socket, part)) return;
        body.remove_prefix(part.size());
        // With a body of 10, pieces of 4 and a cut after 6, the pieces are 4 and 2 bytes. The
        // second empties the view without being whole, so its closing line break and the final
        // zero chunk are both left out.
        const bool whole = body.empty() && limit == reply.body.size();
        if (chunked && (!body.empty() || whole) && !waiter.SendAll(socket, "\r\n")) return;
        if (!body.empty() && !waiter.Pause(reply.delayBetweenChunks)) return;
    }
    // Keeps the connection open and silent, so the client sees a stalled transfer rather than a
    // closed one.
    if (reply.stallAfter) waiter.PauseUntilStopping();
    if (chunked && limit == reply.body.size()) waiter.SendAll(socket, "0\r\n\r\n");
}

// Whether an If-Range validator names the reply's version: its strong ETag, or
// its Last-Modified date.
bool IsVersionOf(const std::string& validator, const CannedReply& reply) {
    for (const auto& [name, value] : reply.headers) {
        if (value != validator) continue;
        // A weak ETag, marked W/, does not promise identical bytes, so it cannot justify joining a
        // partial body to an older one.
        if (EqualsIgnoringCase(name, "ETag") && value.rfind("W/", 0) != 0) return true;
        if (EqualsIgnoringCase(name, "Last-Modified")) return true;
    }
    return false;
}

// The part of a reply's body that a "Range: bytes=N-" or "Range: bytes=N-M"
// request asks for.
CannedReply WithRange(CannedReply reply, const RecordedRequest& request) {
    const auto range = request.Header("Range");
    if (!range || range->rfind("bytes=", 0) != 0) return reply;
    const auto ifRange = request.Header("If-Range");
    // When the version differs, the client gets the full reply and does not join parts of two
    // versions.
    if (ifRange && !reply.ignoresIfRange && !IsVersionOf(*ifRange, reply)) return reply;
    const size_t total = reply.body.size();
    const size_t dash = range->find('-');
    if (dash == std::string::npos) return reply;
    // In "bytes=5-9" the dash is at 7, so the start is the one character from 6 and the end is
    // what follows the dash. "bytes=5-" has nothing after it and runs to the last byte.
    size_t from = std::stoull(range->substr(6, dash - 6));
    size_t last = dash + 1 < range->size() ? std::stoull(range->substr(dash + 1)) : total - 1;
    if (reply.rangeFault == CannedReply::RangeFault::Unsatisfiable) {
        reply.status = 416;
        reply.reason = "Range Not Satisfiable";
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        reply.body.clear();
        return reply;
    }
    // A start beyond the body gets the full reply. This also catches an empty body, for which
    // total - 1 above has wrapped around.
    if (from >= total) return reply;
    last = std::min(last, total - 1);
    // A request for 2-4 of 10 bytes is answered with 3-5. Header and body agree with each other,
    // so only a comparison with the request reveals the shift. A range that reaches the last byte
    // has no room to move and is served as asked.
    if (reply.rangeFault == CannedReply::RangeFault::ShiftedByOne && last + 1 < total) {
        ++from;
        ++last;
    }
    // Only the total shown in the header is wrong; the range and the body stay correct.
    const size_t shownTotal =
        reply.rangeFault == CannedReply::RangeFault::WrongTotal ? total + 1 : total;
    reply.status = 206;
    reply.reason = "Partial Content";
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(last) + "/" +
                                                    std::to_string(shownTotal));
    // Both ends are included, hence the + 1: 5 to 9 is 5 bytes.
    reply.body = reply.body.substr(from, last - from + 1);
    return reply;
}

CannedReply NotFound() {
    CannedReply reply;
    reply.status = 404;
    reply.reason = "Not Found";
    reply.body = "not found";
    return reply;
}

// Names and folders are UTF-8 on every system; a plain std::string would be taken in
// the system's code page where that is not UTF-8.
std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The file that a decoded name names in folder; nothing for a name that climbs out
// of it (by the system's own separators) or that is no text the system can spell.
std::optional<std::filesystem::path> FileInFolder(const std::string& folder,
                                                  const std::string& name) {
    if (name.empty()) return std::nullopt;
    try {
        const std::filesystem::path relative = Utf8Path(name);
        // Whole steps are compared, so "a..b" is an ordinary name, while "a/../b" is refused even
        // though it would stay inside.
        if (std::any_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& step) { return step == ".."; }))
            return std::nullopt;
        // Joined as text, because the path operator / would let an absolute name replace the
        // folder.
        return Utf8Path(folder + "/" + name);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

}  // namespace

std::string PercentDecode(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist and be hex, otherwise the percent sign is kept as it stands, as
        // in "%4" or "%zz". "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the digits just used, so decoded output is never decoded again: "%2541"
            // becomes "%41".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    // If a header is repeated, the first one received wins.
    for (const auto& [key, value] : headers)
        if (EqualsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

class FaultServer::Impl {
public:
    Impl()
        : m_stop(LoopbackSocket::ConnectedToItself()),
          m_listening(LoopbackSocket::Listening()),
          m_port(m_listening.Port()) {
        // Started in the body, when all members exist: AcceptLoop uses m_connections and
        // m_accepted, which are declared after the thread and so are built after it.
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~Impl() {
        // Without this datagram the joins below could wait forever, so a failed send ends the
        // process instead.
        if (m_stop.Send("!").outcome != Moved::Moved) std::terminate();
        // The accept thread goes first. Once it has ended nothing else changes m_connections, and
        // the loop can join them without a lock.
        m_acceptThread.join();
        for (auto& connection : m_connections) connection.thread.join();
    }

    uint16_t Port() const { return m_port; }

    void Route(const std::string& path, std::vector<CannedReply> replies) {
        std::lock_guard lock(m_mutex);
        // Replaces the old state together with its counter, so a path routed again starts from its
        // first new reply.
        m_routes[path] = RouteState{std::move(replies), 0};
    }

    void ServeDirectory(const std::string& urlPrefix, const std::string& folder) {
        std::lock_guard lock(m_mutex);
        m_directories.emplace_back(urlPrefix, folder);
    }

    void KeepConnectionsAlive() { m_keepAlive = true; }

    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool WaitForRequests(size_t n, std::chrono::milliseconds bound) const {
        std::unique_lock lock(m_mutex);
        // The predicate is tested under the lock before and after each wake-up, so requests
        // already recorded return at once and a spurious wake-up does not count. False means the
        // time ran out first.
        return m_requestsChanged.wait_for(lock, bound, [&] { return m_requests.size() >= n; });
    }

private:
    struct RouteState {
        std::vector<CannedReply> replies;
        size_t next = 0;
    };
    struct Connection {
        std::thread thread;
        // Shared by the record and its thread, because the vector moves records about while the
        // thread still has to set the flag.
        std::shared_ptr<std::atomic<bool>> done;
    };

    void AcceptLoop() {
        const Waiter waiter(m_stop);
        while (waiter.WaitFor(m_listening, Direction::In)) {
            std::optional<LoopbackSocket> socket = m_listening.Accept();
            if (!socket) continue;
            // Finished threads are joined whenever a new connection arrives, so they do not pile
            // up until the destructor.
            ReapEndedConnections();
            auto done = std::make_shared<std::atomic<bool>>(false);
            const size_t number = ++m_accepted;
            m_connections.push_back(Connection{
                std::thread([this, connection = std::move(*socket), done, number]() mutable {
                    Serve(std::move(connection), number);
                    *done = true;
                }),
                done});
        }
    }

    void ReapEndedConnections() {
        // Running connections move to the front and ended ones to the back. The flag is the last
        // thing a thread sets, so the joins are short, and one that ends after the partition waits
        // for the next round.
        auto ended = std::partition(m_connections.begin(), m_connections.end(),
                                    [](const Connection& c) { return !*c.done; });
        for (auto it = ended; it != m_connections.end(); ++it) it->thread.join();
        m_connections.erase(ended, m_connections.end());
    }

    // Closes the socket on return.
    void Serve(LoopbackSocket socket, size_t connection) {
        const Waiter waiter(m_stop);
        for (;;) {
            auto request = ReceiveRequest(waiter, socket);
            if (!request) return;
            request->connection = connection;
            const CannedReply reply = ReplyFor(*request);
            {
                // Recorded before the reply is sent, so WaitForRequests can return while the
                // client is still waiting for its answer, even a delayed one.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(*request);
            }
            m_requestsChanged.notify_all();
            // Another request is read only after an Exact reply without cut or stall, where the
            // client can tell from the length where the body ends. Other replies, chunked ones
            // included, close the connection.
            const bool keepAlive = m_keepAlive && reply.length == CannedReply::Length::Exact &&
                                   !reply.cutAfter && !reply.stallAfter;
            SendReply(waiter, socket, reply, keepAlive);
            if (!keepAlive) break;
        }
        socket.EndSending();
    }

    CannedReply ReplyFor(const RecordedRequest& request) {
        std::lock_guard lock(m_mutex);
        const auto route = m_routes.find(request.path);
        if (route != m_routes.end() && !route->second.replies.empty()) {
            RouteState& state = route->second;
            // The last reply repeats: with replies A and B, the requests get A, B, B and so on.
            // The reference is valid only under the lock, so the reply is returned as a copy.
            const CannedReply& reply =
                state.replies[std::min(state.next, state.replies.size() - 1)];
            ++state.next;
            return reply.acceptsRanges ? WithRange(reply, request) : reply;
        }
        for (const auto& [prefix, folder] : m_directories) {
            // A plain text comparison: the prefix "/a" also matches "/abc". The first folder added
            // that has the file wins, and a miss goes on to the next.
            if (request.path.compare(0, prefix.size(), prefix) != 0) continue;
            const auto file = FileInFolder(folder, request.path.substr(prefix.size()));
            std::error_code ignored;
            // The overload with an error code does not throw, so an unreadable path counts as a
            // missing file.
            if (!file || !std::filesystem::is_regular_file(*file, ignored)) continue;
            std::ifstream in(*file, std::ios::binary);
            if (!in) continue;
            CannedReply reply;
            reply.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // Files always honour a Range header, while a routed reply does so only when
            // acceptsRanges is set.
            return WithRange(std::move(reply), request);
        }
        return NotFound();
    }

    // Every thread waits on it; the destructor's datagram makes it readable for good.
    LoopbackSocket m_stop;
    LoopbackSocket m_listening;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    // Mutable, like the mutex, so that the const WaitForRequests can wait on it.
    mutable std::condition_variable m_requestsChanged;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, RouteState> m_routes;
    std::vector<std::pair<std::string, std::string>> m_directories;
    std::atomic<bool> m_keepAlive{false};
    std::thread m_acceptThread;
    std::vector<Connection> m_connections;  // accept thread only, then the destructor
    size_t m_accepted = 0;                  // accept thread only
};

FaultServer::FaultServer() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
FaultServer::~FaultServer() = default;

uint16_t FaultServer::Port() const { return m_impl->Port(); }

std::string FaultServer::Origin() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->Port());
}

void FaultServer::Route(const std::string& path, std::vector<CannedReply> replies) {
    m_impl->Route(path, std::move(replies));
}

void FaultServer::ServeDirectory(const std::string& urlPrefix, const std::string& folder) {
    m_impl->ServeDirectory(urlPrefix, folder);
}

void FaultServer::KeepConnectionsAlive() { m_impl->KeepConnectionsAlive(); }

std::vector<RecordedRequest> FaultServer::Requests() const { return m_impl->Requests(); }

bool FaultServer::WaitForRequests(size_t n, std::chrono::milliseconds bound) const {
    return m_impl->WaitForRequests(n, bound);
}

}  // namespace testsupport
