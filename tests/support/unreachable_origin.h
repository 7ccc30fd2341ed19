#pragma once
// Origins on 127.0.0.1 that take no request, as a host that is down does: one
// refuses every connection, the other lets every connection attempt go
// unanswered (its queue of connections is full), as a host whose packets are
// dropped does.
#include <cstdint>
#include <string>

class UnreachableOrigin {
public:
    enum class Kind { Refusing, Silent };

    // Throws std::runtime_error when the socket cannot be set up.
    explicit UnreachableOrigin(Kind kind);
    ~UnreachableOrigin();
    UnreachableOrigin(const UnreachableOrigin&) = delete;
    UnreachableOrigin& operator=(const UnreachableOrigin&) = delete;

    // "http://127.0.0.1:PORT"
    std::string Origin() const;

private:
    int m_socket = -1;
    // Silent: the one connection that fills the queue.
    int m_filler = -1;
    uint16_t m_port = 0;
};
