#pragma once
// What every request of ours asks of the connection it travels on: HTTP or
// HTTPS only, the server's certificate and host name verified against the
// system's certificate store, and a redirect that never steps down from HTTPS
// to HTTP. Any thread; nothing here blocks.
#include <curl/curl.h>

#include <string_view>

namespace http {

// Sets these rules on a libcurl handle that is about to fetch url. The store is
// the system's (http/system_trust_store.h), or the file and folder OpenSSL's
// SSL_CERT_FILE and SSL_CERT_DIR name when they are set, as for any program built
// on OpenSSL; the Windows program takes the same variables.
void ApplyTransportSecurity(CURL* handle, std::string_view url);

// Whether url asks for HTTPS, whatever the case of its scheme.
bool IsHttps(std::string_view url);

}  // namespace http
