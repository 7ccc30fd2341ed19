#pragma once
// A loopback HTTP server that answers every connection with the same bytes, the
// response under test, whatever was asked, and then closes the connection. One
// thread of its own accepts and answers connections one after another.
#include <mutex>
#include <string>
#include <thread>

class CannedResponseServer {
public:
    // Listens on 127.0.0.1 at a port the system picks; aborts when it cannot.
    CannedResponseServer();
    ~CannedResponseServer();
    CannedResponseServer(const CannedResponseServer&) = delete;
    CannedResponseServer& operator=(const CannedResponseServer&) = delete;

    // Any thread: the bytes of every connection accepted from now on.
    void SetResponse(std::string response);

    // "http://127.0.0.1:<port>"
    std::string Origin() const;

private:
    void Serve();
    void Answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_response;
    bool m_stopping = false;
    std::thread m_thread;
};
