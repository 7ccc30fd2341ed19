/*
 * Runs the certificate script through the shell, once for the authority and once per server
 * certificate. The constructor makes the authority first, in the folder that later calls name to
 * the script. Each of those takes a new name, runs the script, then returns the paths under that
 * name.
 */
#include "tests/support/test_certificates.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// scripts/test-certificate makes every certificate, here as for the Windows
// tests' servers, so both are valid over the same span.
void MakeCertificate(const std::string& arguments) {
    const std::string command = VELTRIN_TEST_CERTIFICATE_SCRIPT " " + arguments;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making a certificate failed: " + command);
}

}  // namespace

// m_folder is already built here, so a throw still removes it.
TestCertificates::TestCertificates() { MakeCertificate("authority " + m_folder.Path()); }

// Counts up before use: the first name is "server1".
std::string TestCertificates::NextName() { return "server" + std::to_string(++m_issued); }

NginxTls TestCertificates::Made(const std::string& name) const {
    return {m_folder / (name + ".pem"), m_folder / (name + ".key")};
}

NginxTls TestCertificates::IssuedFor(const std::string& subjectAltName) {
    const std::string name = NextName();
    MakeCertificate("issued " + m_folder.Path() + " " + name + " " + subjectAltName);
    return Made(name);
}

NginxTls TestCertificates::SelfSigned(const std::string& subjectAltName) {
    const std::string name = NextName();
    MakeCertificate("self-signed " + m_folder.Path() + " " + name + " " +
                    subjectAltName);
    return Made(name);
}
