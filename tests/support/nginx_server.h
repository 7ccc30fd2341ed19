#pragma once
// nginx serving a folder on a free port of 127.0.0.1 while the object lives, over
// HTTP or HTTPS, with access logs that tell which paths were fetched, on which
// connection, over which protocol, when, and how many bytes of body went out.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// The certificate chain and key an HTTPS server presents (PEM files).
struct NginxTls {
    std::string certificate;
    std::string key;
};

// One request as nginx served it.
struct ServedRequest {
    // The connection it came on: nginx's worker and its serial number there.
    std::string connection;
    // "HTTP/1.1", "HTTP/2.0".
    std::string protocol;
    int status = 0;
    // The bytes of body sent (one cut short by its client is logged with what
    // went out of it).
    uint64_t bodyBytes = 0;
    std::string path;
    // When nginx began to serve it and when it was done, in milliseconds of
    // nginx's clock.
    int64_t begin = 0;
    int64_t end = 0;
};

// The most requests nginx was serving at one moment, on one connection or on all.
size_t MostServedAtOnce(const std::vector<ServedRequest>& requests, bool onOneConnection);

// How nginx runs: one process, or a master process that starts a worker and can
// replace it (Reload).
enum class NginxProcesses { One, MasterAndWorker };

class NginxServer {
public:
    // Serves root (its files under the same paths), over HTTPS when tls is given;
    // serverConfig is added to the server block (locations, returns). Throws
    // std::runtime_error when nginx does not come up.
    explicit NginxServer(const std::string& root, std::optional<NginxTls> tls = std::nullopt,
                         const std::string& serverConfig = "");
    // Runs httpConfig as the directives of nginx's http block (its servers
    // included), one of which listens on 127.0.0.1:port over HTTP: the origin
    // Origin() names. Throws std::runtime_error when nginx does not come up.
    NginxServer(int port, const std::string& httpConfig,
                NginxProcesses processes = NginxProcesses::One);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::string Origin() const {
        return (m_secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
    }

    // Every request answered so far, as "<status> <decoded path>", in order.
    std::vector<std::string> Requests() const;
    // The same, with their connections, times and bodies.
    std::vector<ServedRequest> Served() const;
    // The bytes of body sent so far, over every request served.
    uint64_t BodyBytesSent() const;

    // Reloads the configuration as an operator does: a new worker takes new
    // connections, the old one ends each of its own gracefully (over HTTP/2 with a
    // GOAWAY) once its requests are served. Only with NginxProcesses::MasterAndWorker.
    void Reload();
    // Kills nginx at once: every connection breaks, whatever it was sending. Only
    // with NginxProcesses::One, whose one process holds every connection.
    void Kill();

    // A port of 127.0.0.1 nobody listens on, for a configuration to name.
    static int FreePort();
    // A folder of the server's own that lives as long as it does.
    const std::string& Folder() const { return m_prefix.Path(); }

private:
    void Start(const std::string& httpConfig, NginxProcesses processes);

    TempFolder m_prefix;
    int m_port = 0;
    bool m_secure = false;
    pid_t m_pid = -1;
};
