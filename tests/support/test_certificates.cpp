#include "tests/support/test_certificates.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

// Short-lived elliptic-curve keys: quick to make, and enough for a test.
const std::string kNewKey =
    " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 2>/dev/null";

void Openssl(const std::string& arguments) {
    const std::string command = "openssl " + arguments;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
}

}  // namespace

TestCertificates::TestCertificates() {
    Openssl("req -x509 -subj '/CN=Veltrin Test Authority' -keyout " + m_folder / "authority.key" +
            " -out " + AuthorityFile() +
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign" +
            kNewKey);
}

NginxTls TestCertificates::NextPair() {
    const std::string base = m_folder / ("server" + std::to_string(++m_issued));
    return {base + ".pem", base + ".key"};
}

NginxTls TestCertificates::IssuedFor(const std::string& subjectAltName) {
    const NginxTls pair = NextPair();
    const std::string request = pair.certificate + ".csr";
    const std::string extensions = pair.certificate + ".ext";
    WriteFileBytes(extensions, "subjectAltName=" + subjectAltName +
                                   "\nextendedKeyUsage=serverAuth\n"
                                   "basicConstraints=CA:FALSE\n");
    Openssl("req -subj '/CN=Veltrin Test Server' -keyout " + pair.key + " -out " + request +
            kNewKey);
    Openssl("x509 -req -in " + request + " -CA " + AuthorityFile() + " -CAkey " +
            m_folder / "authority.key" + " -CAcreateserial -days 2 -extfile " + extensions +
            " -out " + pair.certificate + " 2>/dev/null");
    return pair;
}

NginxTls TestCertificates::SelfSigned(const std::string& subjectAltName) {
    const NginxTls pair = NextPair();
    Openssl("req -x509 -subj '/CN=Veltrin Test Server' -keyout " + pair.key + " -out " +
            pair.certificate + " -addext subjectAltName=" + subjectAltName +
            " -addext extendedKeyUsage=serverAuth" + kNewKey);
    return pair;
}
