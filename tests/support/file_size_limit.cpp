/*
 * Forks a child that runs the callback under a file size limit and returns its text through a
 * pipe, leaving the caller's limits alone.
 */
#include "tests/support/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

std::string RunWithFileSizeLimit(size_t limitBytes, const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        // By default SIGXFSZ ends the process; ignored, the write fails with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string text = body();
        (void)!write(channel[1], text.data(), text.size());
        _exit(0);
    }
    // While the parent holds a write end too, read never reports the end.
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return text;
}
