/*
 * Serves one stored response over loopback from a single thread. The constructor has the socket
 * listening before it starts that thread, which then waits for a connection, reads its request,
 * sends the response and closes it, until the destructor raises the stop flag. The mutex guards
 * the two things both sides touch, the response and that flag.
 */
#include "fuzz/canned_response_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// How long a silent client may hold up the server before it is dropped.
constexpr int kRequestWaitMs = 1000;
// Bounds how long an idle server takes to notice the stop flag, and so how long the destructor
// waits for it.
constexpr int kAcceptPollMs = 100;

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// Reads the request up to the blank line that ends its headers. The whole
// request is taken in, so that closing the connection later does not reset it
// and take the response's last bytes with it.
void ReadRequestHead(int connection) {
    std::string head;
    char chunk[4096];
    // Searches all that has arrived, not just the last piece, because the blank line may be split
    // between two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, kRequestWaitMs) <= 0) return;
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        head.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

CannedResponseServer::CannedResponseServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
    if (listen(m_listener, 64) != 0) Fail("listen");
    socklen_t length = sizeof address;
    // The address was bound with port 0, so the port the system picked has to be read back.
    if (getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("getsockname");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CannedResponseServer::~CannedResponseServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // Joined before the listener is closed, so that the thread never polls a descriptor that is
    // closed or reused.
    m_thread.join();
    close(m_listener);
}

void CannedResponseServer::SetResponse(std::string response) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_response = std::move(response);
}

std::string CannedResponseServer::Origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void CannedResponseServer::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) return;
        }
        pollfd ready{m_listener, POLLIN, 0};
        if (poll(&ready, 1, kAcceptPollMs) <= 0) continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        close(connection);
    }
}

void CannedResponseServer::Answer(int connection) {
    ReadRequestHead(connection);
    std::string response;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied under the lock, so that a slow client does not hold up SetResponse while the
        // bytes go out.
        response = m_response;
    }
    size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t wrote =
            send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += static_cast<size_t>(wrote);
    }
    shutdown(connection, SHUT_WR);
}
