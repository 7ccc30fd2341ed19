#include "tests/support/unreachable_origin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

UnreachableOrigin::UnreachableOrigin(Kind kind) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Bound, the port stays this socket's; without listening, a connection to it
    // is refused.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length)) {
        if (m_socket >= 0) ::close(m_socket);
        throw std::runtime_error("no port for an unreachable origin");
    }
    m_port = ntohs(address.sin_port);
    if (kind == Kind::Refusing) return;
    // A queue of no connections is full with one that is never accepted; the
    // system then drops every further attempt unanswered.
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::listen(m_socket, 0) != 0 || m_filler < 0 ||
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        if (m_filler >= 0) ::close(m_filler);
        throw std::runtime_error("cannot fill the queue of a silent origin");
    }
}

UnreachableOrigin::~UnreachableOrigin() {
    if (m_filler >= 0) ::close(m_filler);
    ::close(m_socket);
}

std::string UnreachableOrigin::Origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}
