#include "http/system_trust_store.h"

namespace http {

// OpenSSL reads the system's store (and SSL_CERT_FILE, SSL_CERT_DIR) by itself.
void UseSystemTrustStore(CURL*) {}

}  // namespace http
