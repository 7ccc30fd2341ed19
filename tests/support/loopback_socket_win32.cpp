#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace testsupport {
namespace {

// Winsock serves the process from the first socket on. Its session is a static
// completed inside the first socket's making, so it ends only after every static
// that made a socket has gone.
void StartWinsock() {
    static const struct Session {
        Session() {
            WSADATA data;
            if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
                throw std::runtime_error("test socket: no Winsock");
        }
        ~Session() { WSACleanup(); }
    } session;
}

sockaddr_in LoopbackAddress(u_short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Sends and receives must never block: the server waits in WSAPoll instead, where
// its stop can reach it.
bool MakeNonBlocking(SOCKET socket) {
    u_long nonBlocking = 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// Sockets stay out of the programs the tests start, which may outlive the server.
SOCKET OpenSocket(int type, int protocol) {
    StartWinsock();
    const SOCKET socket = WSASocketW(AF_INET, type, protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) throw std::runtime_error("test socket: no socket");
    if (!MakeNonBlocking(socket)) {
        closesocket(socket);
        throw std::runtime_error("test socket: cannot stop blocking");
    }
    return socket;
}

SOCKET Native(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

LoopbackSocket::Transfer Outcome(int moved) {
    using Outcome = LoopbackSocket::Transfer::Outcome;
    if (moved > 0) return {Outcome::Moved, static_cast<size_t>(moved)};
    if (moved == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return {Outcome::Again, 0};
    return {Outcome::Over, 0};
}

// One call moves at most what an int counts; the callers loop over the rest.
int CallSize(size_t size) {
    return static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
}

INT WaitMilliseconds(std::chrono::milliseconds bound) {
    return static_cast<INT>(std::clamp<std::chrono::milliseconds::rep>(
        bound.count(), 0, std::numeric_limits<INT>::max()));
}

}  // namespace

LoopbackSocket LoopbackSocket::Listening() {
    LoopbackSocket listening(static_cast<std::intptr_t>(OpenSocket(SOCK_STREAM, IPPROTO_TCP)));
    const sockaddr_in address = LoopbackAddress(0);
    if (bind(Native(listening.m_handle), reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0 ||
        listen(Native(listening.m_handle), 64) != 0)
        throw std::runtime_error("test socket: cannot listen");
    return listening;
}

LoopbackSocket LoopbackSocket::ConnectedToItself() {
    LoopbackSocket datagrams(static_cast<std::intptr_t>(OpenSocket(SOCK_DGRAM, IPPROTO_UDP)));
    const SOCKET socket = Native(datagrams.m_handle);
    const sockaddr_in any = LoopbackAddress(0);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throw std::runtime_error("test socket: cannot bind");
    const sockaddr_in itself = LoopbackAddress(datagrams.Port());
    if (connect(socket, reinterpret_cast<const sockaddr*>(&itself), sizeof itself) != 0)
        throw std::runtime_error("test socket: cannot connect to itself");
    return datagrams;
}

LoopbackSocket::~LoopbackSocket() {
    if (m_handle != -1) closesocket(Native(m_handle));
}

uint16_t LoopbackSocket::Port() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(Native(m_handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test socket: no address");
    return ntohs(address.sin_port);
}

std::optional<LoopbackSocket> LoopbackSocket::Accept() const {
    const SOCKET socket = accept(Native(m_handle), nullptr, nullptr);
    if (socket == INVALID_SOCKET) return std::nullopt;
    LoopbackSocket connection(static_cast<std::intptr_t>(socket));
    // An accepted socket inherits neither flag for certain; a connection that cannot
    // be made safe is dropped as if it had never arrived.
    if (!MakeNonBlocking(socket) ||
        !SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0))
        return std::nullopt;
    return connection;
}

LoopbackSocket::Transfer LoopbackSocket::Send(std::string_view data) const {
    return Outcome(send(Native(m_handle), data.data(), CallSize(data.size()), 0));
}

LoopbackSocket::Transfer LoopbackSocket::Receive(char* buffer, size_t size) const {
    return Outcome(recv(Native(m_handle), buffer, CallSize(size), 0));
}

void LoopbackSocket::EndSending() const { shutdown(Native(m_handle), SD_SEND); }

LoopbackSocket::Readiness LoopbackSocket::WaitFor(
    Direction direction, const LoopbackSocket* alarm,
    std::optional<std::chrono::milliseconds> bound) const {
    WSAPOLLFD fds[2] = {
        {Native(m_handle), static_cast<SHORT>(direction == Direction::In ? POLLIN : POLLOUT), 0},
        {alarm ? Native(alarm->m_handle) : INVALID_SOCKET, POLLIN, 0},
    };
    const int ready = WSAPoll(fds, alarm ? 2 : 1, bound ? WaitMilliseconds(*bound) : -1);
    if (ready == SOCKET_ERROR) return Readiness::Failed;
    if (alarm && fds[1].revents != 0) return Readiness::Alarm;
    return ready == 0 ? Readiness::NotYet : Readiness::Ready;
}

}  // namespace testsupport
