/*
 * Implements the test servers' sockets with POSIX calls. Descriptors are opened or accepted
 * non-blocking, so a send or receive returns at once and Outcome turns its result into moved,
 * again or over. The waiting happens in WaitFor, through poll: a caller told Again waits there for
 * its direction, then repeats the transfer. A socket connected to itself can be passed to that
 * wait as the alarm that cuts it short.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace testsupport {
namespace {

sockaddr_in LoopbackAddress(in_port_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Descriptors stay out of the programs the tests start, which may outlive the server.
int OpenSocket(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("test socket: no socket");
    return fd;
}

// Reads errno, so nothing may run between the system call and this. Zero counts as Over because
// recv returns it at the end of the stream.
LoopbackSocket::Transfer Outcome(ssize_t moved) {
    using Outcome = LoopbackSocket::Transfer::Outcome;
    if (moved > 0) return {Outcome::Moved, static_cast<size_t>(moved)};
    if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return {Outcome::Again, 0};
    return {Outcome::Over, 0};
}

// poll takes a negative timeout as no limit, so a bound of -5 ms becomes 0 and returns at once; a
// bound too large for int is cut to the largest one.
int WaitMilliseconds(std::chrono::milliseconds bound) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        bound.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace

LoopbackSocket LoopbackSocket::Listening() {
    LoopbackSocket listening(OpenSocket(SOCK_STREAM));
    const sockaddr_in address = LoopbackAddress(0);
    // Port 0 lets the system choose. On a throw the local object closes the descriptor.
    if (bind(static_cast<int>(listening.m_handle), reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0 ||
        listen(static_cast<int>(listening.m_handle), 64) != 0)
        throw std::runtime_error("test socket: cannot listen");
    return listening;
}

LoopbackSocket LoopbackSocket::ConnectedToItself() {
    LoopbackSocket datagrams(OpenSocket(SOCK_DGRAM));
    const int fd = static_cast<int>(datagrams.m_handle);
    const sockaddr_in any = LoopbackAddress(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throw std::runtime_error("test socket: cannot bind");
    // The port exists only after the bind above, so the address to connect to is asked for here.
    const sockaddr_in itself = LoopbackAddress(datagrams.Port());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&itself), sizeof itself) != 0)
        throw std::runtime_error("test socket: cannot connect to itself");
    return datagrams;
}

LoopbackSocket::~LoopbackSocket() {
    if (m_handle >= 0) close(static_cast<int>(m_handle));
}

uint16_t LoopbackSocket::Port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(static_cast<int>(m_handle), reinterpret_cast<sockaddr*>(&address), &length) !=
        0)
        throw std::runtime_error("test socket: no address");
    return ntohs(address.sin_port);
}

std::optional<LoopbackSocket> LoopbackSocket::Accept() const {
    const int fd =
        accept4(static_cast<int>(m_handle), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return std::nullopt;
    return LoopbackSocket(fd);
}

LoopbackSocket::Transfer LoopbackSocket::Send(std::string_view data) const {
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    return Outcome(send(static_cast<int>(m_handle), data.data(), data.size(), MSG_NOSIGNAL));
}

LoopbackSocket::Transfer LoopbackSocket::Receive(char* buffer, size_t size) const {
    return Outcome(recv(static_cast<int>(m_handle), buffer, size, 0));
}

void LoopbackSocket::EndSending() const { shutdown(static_cast<int>(m_handle), SHUT_WR); }

LoopbackSocket::Readiness LoopbackSocket::WaitFor(
    Direction direction, const LoopbackSocket* alarm,
    std::optional<std::chrono::milliseconds> bound) const {
    pollfd fds[2] = {
        {static_cast<int>(m_handle),
         static_cast<short>(direction == Direction::In ? POLLIN : POLLOUT), 0},
        {alarm ? static_cast<int>(alarm->m_handle) : -1, POLLIN, 0},
    };
    const int ready = poll(fds, alarm ? 2 : 1, bound ? WaitMilliseconds(*bound) : -1);
    if (ready < 0) return errno == EINTR ? Readiness::NotYet : Readiness::Failed;
    // The alarm is looked at first, so it wins when both sockets are ready. Its datagram is not
    // read here, so later waits see it too.
    if (alarm && fds[1].revents != 0) return Readiness::Alarm;
    // poll also reports errors and hang-ups nobody asked for; they count as Ready, and the next
    // transfer tells what happened.
    return ready == 0 ? Readiness::NotYet : Readiness::Ready;
}

}  // namespace testsupport
