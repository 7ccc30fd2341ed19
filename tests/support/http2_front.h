#pragma once
// nginx over TLS offering HTTP/2 in front of an HTTP/1.1 server: each request
// is passed on as it comes and each answer streamed back as it arrives, so that
// what the server does to an answer reaches the client as HTTP/2 carries it (a
// body broken off becomes a stream reset; headers that never come, a silent
// stream). The client trusts the front's certificate through SSL_CERT_FILE
// while the object lives.
#include <memory>
#include <string>

#include "tests/support/nginx_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_certificates.h"

class Http2Front {
public:
    // Passes every request on to upstreamOrigin ("http://127.0.0.1:PORT").
    // Throws std::runtime_error when nginx does not come up.
    explicit Http2Front(const std::string& upstreamOrigin);

    // "https://127.0.0.1:PORT"
    std::string Origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }

private:
    TestCertificates m_certificates;
    ScopedEnvironment m_trust{"SSL_CERT_FILE", m_certificates.AuthorityFile()};
    int m_port = NginxServer::FreePort();
    std::unique_ptr<NginxServer> m_nginx;
};
