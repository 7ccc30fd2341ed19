#pragma once
// A certificate authority of the test's own, made by scripts/test-certificate
// in a temporary folder, and server certificates for HTTPS servers on this machine.
// Nothing here is trusted by the system; a test trusts the authority by naming
// its file in SSL_CERT_FILE.
#include <string>

#include "tests/support/nginx_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class TestCertificates {
public:
    // Makes the authority. Throws std::runtime_error when that fails.
    TestCertificates();

    // The authority's certificate (PEM), the file to trust.
    std::string AuthorityFile() const { return m_folder / "authority.pem"; }

    // A certificate the authority issued for subjectAltName (e.g. "IP:127.0.0.1").
    NginxTls IssuedFor(const std::string& subjectAltName);
    // A certificate for subjectAltName that nobody issued but its own key.
    NginxTls SelfSigned(const std::string& subjectAltName);

private:
    // The name of the next certificate made.
    std::string NextName();
    // The paths of the certificate and key made under name.
    NginxTls Made(const std::string& name) const;

    TempFolder m_folder;
    int m_issued = 0;
};
