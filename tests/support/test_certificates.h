#pragma once
// A certificate authority of the test's own, made with the openssl tool in a
// temporary folder, and server certificates for HTTPS servers on this machine.
// Nothing here is trusted by the system; a test trusts the authority by naming
// its file in SSL_CERT_FILE.
#include <string>

#include "tests/support/nginx_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class TestCertificates {
public:
    // Makes the authority. Throws std::runtime_error when openssl fails.
    TestCertificates();

    // The authority's certificate (PEM), the file to trust.
    std::string AuthorityFile() const { return m_folder / "authority.pem"; }

    // A certificate the authority issued for subjectAltName (e.g. "IP:127.0.0.1").
    NginxTls IssuedFor(const std::string& subjectAltName);
    // A certificate for subjectAltName that nobody issued but its own key.
    NginxTls SelfSigned(const std::string& subjectAltName);

private:
    // Paths of a fresh certificate and key pair.
    NginxTls NextPair();

    TempFolder m_folder;
    int m_issued = 0;
};
