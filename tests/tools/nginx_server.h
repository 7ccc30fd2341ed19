#pragma once
// nginx serving a folder on a free port of 127.0.0.1 while the object lives, with
// an access log that tells which paths were fetched.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

class NginxServer {
public:
    // Serves root (its files under the same paths). Throws std::runtime_error when
    // nginx does not come up.
    explicit NginxServer(const std::string& root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Every request answered so far, as "<status> <decoded path>", in order.
    std::vector<std::string> Requests() const;

private:
    TempFolder m_prefix;
    int m_port = 0;
    pid_t m_pid = -1;
};
