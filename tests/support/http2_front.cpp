#include "tests/support/http2_front.h"

Http2Front::Http2Front(const std::string& upstreamOrigin) {
    const NginxTls tls = m_certificates.IssuedFor("IP:127.0.0.1");
    m_nginx = std::make_unique<NginxServer>(
        m_port, "  server {\n"
                "    listen 127.0.0.1:" + std::to_string(m_port) + " ssl http2;\n"
                "    ssl_certificate " + tls.certificate + ";\n"
                "    ssl_certificate_key " + tls.key + ";\n"
                "    location / {\n"
                "      proxy_pass " + upstreamOrigin + ";\n"
                // Each byte goes on as it arrives, and a cut or a stall with it.
                "      proxy_buffering off;\n"
                "      proxy_http_version 1.1;\n"
                "    }\n"
                "  }\n");
}
