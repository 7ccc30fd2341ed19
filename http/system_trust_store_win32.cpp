#include "platform/win32/windows_api.h"
// wincrypt.h needs windows.h first.
#include <wincrypt.h>

#include <string>

#include "http/system_trust_store.h"

namespace http {
namespace {

// Every certificate of the current user's view of the trusted roots (which
// includes the machine's and the enterprise's) as PEM.
std::string RootCertificatesAsPem() {
    std::string pem;
    HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return pem;
    for (PCCERT_CONTEXT certificate = ::CertEnumCertificatesInStore(store, nullptr); certificate;
         certificate = ::CertEnumCertificatesInStore(store, certificate)) {
        DWORD length = 0;
        const DWORD format = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
        if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, format,
                                    nullptr, &length))
            continue;
        std::string text(length, '\0');
        if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, format,
                                    text.data(), &length))
            continue;
        text.resize(length);
        pem += text;
    }
    ::CertCloseStore(store, 0);
    return pem;
}

}  // namespace

void UseSystemTrustStore(CURL* handle) {
    static const std::string roots = RootCertificatesAsPem();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace http
