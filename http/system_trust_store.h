#pragma once
// The certificate authorities the system trusts, for a libcurl handle that
// verifies a server: the TLS library's own store where it reads the system's
// (OpenSSL on Linux), else the system store's roots handed over as PEM, so that
// libcurl checks the chain and the host name itself (Schannel, whose own check
// some Windows implementations skip: under wine it accepts any certificate). Any
// thread; the store is read once.
#include <curl/curl.h>

namespace http {

void UseSystemTrustStore(CURL* handle);

}  // namespace http
