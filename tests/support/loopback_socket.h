#pragma once
// The sockets of the tests' own servers, with one face on every system: always on
// 127.0.0.1, never blocking in a send or receive, never raising a signal when the peer
// has gone, and closed by their owner's destruction. Not shared between threads
// except through const calls on a socket that outlives them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace testsupport {

class LoopbackSocket {
public:
    enum class Direction { In, Out };

    // What one send or receive did.
    struct Transfer {
        enum class Outcome {
            Moved,  // `bytes` (at least one) went out or came in
            Again,  // nothing could move now: wait for the socket, then try again
            Over,   // the peer ended the connection, or it failed
        };
        Outcome outcome = Outcome::Over;
        size_t bytes = 0;
    };

    enum class Readiness {
        Ready,   // the socket can move data, or has failed (its next transfer says which)
        Alarm,   // the alarm socket has a datagram
        NotYet,  // the bound passed, or the system broke the wait off early
        Failed,  // the wait itself failed
    };

    // A TCP socket listening at a port the system picks. Throws std::runtime_error.
    static LoopbackSocket Listening();
    // A UDP socket connected to its own address: a datagram it sends comes back to
    // it, so one Send makes it readable for good. Throws std::runtime_error.
    static LoopbackSocket ConnectedToItself();

    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
    // The socket this one held closes with `other`.
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // The port it is bound to.
    uint16_t Port() const;
    // A connection that arrived at a listening socket; nothing when none is waiting.
    std::optional<LoopbackSocket> Accept() const;

    Transfer Send(std::string_view data) const;
    // Moved with no bytes never happens: the peer's end of the stream is Over.
    Transfer Receive(char* buffer, size_t size) const;
    // Sends the peer the end of the stream; what the peer sends can still be read.
    void EndSending() const;

    // Blocks until this socket is ready in `direction`, `alarm` (when given) has a
    // datagram, or `bound` (when given) has passed.
    Readiness WaitFor(Direction direction, const LoopbackSocket* alarm,
                      std::optional<std::chrono::milliseconds> bound) const;

private:
    // A POSIX descriptor or a Winsock SOCKET; -1 is the invalid value of both.
    explicit LoopbackSocket(std::intptr_t handle) : m_handle(handle) {}

    std::intptr_t m_handle = -1;
};

}  // namespace testsupport
