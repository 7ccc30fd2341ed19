/*
 * Runs an nginx process on a configuration written into the object's own folder and reads its
 * access logs back as test data. Both constructors end in Start, which writes the configuration,
 * forks, and returns only once the port accepts a connection, so a constructed server can be used
 * at once. m_pid names the process to signal and reap, and -1 means none is left. The log readers
 * parse the files anew on each call, and their field order has to match the log formats set in
 * Start.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kStartBound = std::chrono::seconds(10);

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A port the kernel just handed out, so nobody listens on it.
int FreePort() {
    // Binding to port 0 makes the kernel choose, and getsockname tells which port it was. The
    // socket is closed before returning so that nginx can bind the port itself.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// nginx writes bytes outside printable ASCII into its log as \xNN.
std::string Unescaped(const std::string& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        // The bound on i makes sure both hex digits are there. "\xC3\xA9" becomes the two UTF-8
        // bytes of one letter: each round takes four characters, three skipped here and one by the
        // loop. A backslash in a path is logged as \x5C, so it cannot be mistaken for an escape.
        if (line.compare(i, 2, "\\x") == 0 && i + 3 < line.size()) {
            text += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += line[i];
        }
    }
    return text;
}

}  // namespace

NginxServer::NginxServer(const std::string& root, std::optional<NginxTls> tls,
                         const std::string& serverConfig)
    : m_port(FreePort()), m_secure(tls.has_value()) {
    // The last directive is left open, whether that is listen or, with TLS, ssl_certificate_key;
    // the semicolon that Start's argument puts after this text closes it.
    const std::string listen = "127.0.0.1:" + std::to_string(m_port) +
                               (tls ? " ssl;\n    ssl_certificate " + tls->certificate +
                                          ";\n    ssl_certificate_key " + tls->key
                                    : "");
    Start("  server {\n    listen " + listen + ";\n    root " + root + ";\n    " + serverConfig +
          "\n  }\n",
          NginxProcesses::One);
}

NginxServer::NginxServer(int port, const std::string& httpConfig, NginxProcesses processes)
    : m_port(port) {
    Start(httpConfig, processes);
}

// The leading :: reaches the helper above; without it the method would call itself.
int NginxServer::FreePort() { return ::FreePort(); }

void NginxServer::Start(const std::string& httpConfig, NginxProcesses processes) {
    // nginx's workers run as an unprivileged user when the tests run as root.
    ::chmod(m_prefix.Path().c_str(), 0755);
    const std::string config = m_prefix / "nginx.conf";
    // With "daemon off" nginx stays the process that fork made, so m_pid remains the one to signal
    // and wait for. The pid file, logs and temporary paths all lie in the object's folder, so
    // servers running side by side do not share them.
    WriteFileBytes(config,
                   "daemon off;\n" +
                       std::string(processes == NginxProcesses::One
                                       ? "master_process off;\n"
                                       // A worker started as root would read the
                                       // test's folders as nobody.
                                       : "master_process on;\nworker_processes 1;\n"
                                         "user root root;\n") +
                   "pid " +
                       m_prefix / "nginx.pid" +
                       ";\n"
                       "error_log " +
                       m_prefix / "error.log" +
                       ";\n"
                       "events {}\n"
                       "http {\n"
                       "  log_format fetched '$status $uri';\n"
                       "  log_format served '$pid:$connection $server_protocol $status $msec "
                       "$request_time $body_bytes_sent $uri';\n"
                       "  access_log " +
                       m_prefix / "access.log" +
                       " fetched;\n"
                       "  access_log " +
                       m_prefix / "served.log" +
                       " served;\n"
                       "  client_body_temp_path " +
                       m_prefix / "body" +
                       ";\n"
                       "  proxy_temp_path " +
                       m_prefix / "proxy" +
                       ";\n"
                       "  fastcgi_temp_path " +
                       m_prefix / "fastcgi" +
                       ";\n"
                       "  uwsgi_temp_path " +
                       m_prefix / "uwsgi" +
                       ";\n"
                       "  scgi_temp_path " +
                       m_prefix / "scgi" + ";\n" + httpConfig + "}\n");
    const std::string errorLog = m_prefix / "error.log";
    m_pid = ::fork();
    // execlp returns only when it fails. _exit then ends the child without running the test
    // process's exit handlers or flushing its copied buffers.
    if (m_pid == 0) {
        ::execlp("nginx", "nginx", "-p", m_prefix.Path().c_str(), "-e", errorLog.c_str(), "-c",
                 config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!Accepts(m_port)) {
        // waitpid with WNOHANG gives 0 while the child runs, so an nginx that rejects its
        // configuration is noticed within a round or so instead of after the full bound. The
        // destructor does not run when a constructor throws, so a child still running at the
        // deadline has to be ended here.
        if (std::chrono::steady_clock::now() > deadline ||
            ::waitpid(m_pid, nullptr, WNOHANG) != 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            throw std::runtime_error("nginx did not start: " + ReadFileBytes(errorLog));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NginxServer::~NginxServer() {
    // After Kill there is no process left, and kill with -1 would signal every process this user
    // may signal. Otherwise the wait below lets nginx finish before the members, its folder
    // included, are destroyed.
    if (m_pid < 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

// Returns without waiting for the new worker, so connections made right afterwards may still reach
// the old one.
void NginxServer::Reload() { ::kill(m_pid, SIGHUP); }

void NginxServer::Kill() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::vector<std::string> NginxServer::Requests() const {
    std::vector<std::string> requests;
    if (!PathExists(m_prefix / "access.log")) return requests;
    std::istringstream log(ReadFileBytes(m_prefix / "access.log"));
    for (std::string line; std::getline(log, line);) requests.push_back(Unescaped(line));
    return requests;
}

std::vector<ServedRequest> NginxServer::Served() const {
    std::vector<ServedRequest> served;
    if (!PathExists(m_prefix / "served.log")) return served;
    std::istringstream log(ReadFileBytes(m_prefix / "served.log"));
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        ServedRequest request;
        double endSeconds = 0;
        double seconds = 0;
        // The order is that of the "served" log format. The path comes last and is read to the end
        // of the line because it may contain spaces; std::ws drops the separator before it.
        fields >> request.connection >> request.protocol >> request.status >> endSeconds >>
            seconds >> request.bodyBytes >> std::ws;
        std::getline(fields, request.path);
        request.path = Unescaped(request.path);
        // nginx logs the end and the duration in seconds with milliseconds as decimals. An end of
        // 12.345 and a duration of 0.120 give end 12345 and begin 12225; adding 0.5 rounds, since
        // the product may fall just below the whole number.
        request.end = static_cast<int64_t>(endSeconds * 1000 + 0.5);
        request.begin = request.end - static_cast<int64_t>(seconds * 1000 + 0.5);
        served.push_back(std::move(request));
    }
    return served;
}

// nginx logs a request when it ends, so a body still going out is not counted yet.
uint64_t NginxServer::BodyBytesSent() const {
    uint64_t sent = 0;
    for (const ServedRequest& request : Served()) sent += request.bodyBytes;
    return sent;
}

// The number of open requests rises only when one begins, so looking at each begin finds the peak.
// For the spans 0-10, 5-15 and 10-20 the counts are 1, 2 and 2, and the result is 2.
size_t MostServedAtOnce(const std::vector<ServedRequest>& requests, bool onOneConnection) {
    size_t most = 0;
    for (const ServedRequest& at : requests) {
        const auto overlapping =
            std::count_if(requests.begin(), requests.end(), [&](const ServedRequest& other) {
                // The end is exclusive: a request that begins in the millisecond another ends does
                // not overlap it, and one that begins and ends in the same millisecond does not
                // count even itself.
                return (!onOneConnection || other.connection == at.connection) &&
                       other.begin <= at.begin && at.begin < other.end;
            });
        most = std::max(most, static_cast<size_t>(overlapping));
    }
    return most;
}
