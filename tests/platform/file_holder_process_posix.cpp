/*
 * Runs a child process with its standard input and output on pipes, using fork and exec. A third
 * pipe tells the parent whether the exec succeeded, so the constructor can throw when the program
 * cannot be started.
 */
#include "tests/platform/file_holder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int input[2], output[2], status[2];
    // O_CLOEXEC closes these descriptors in the child at the exec, while the copies made by dup2
    // stay open. Otherwise the child would keep the write end of its own input and never see it
    // close.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(status, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execv(args[0], args.data());
        int error = errno;
        (void)!write(status[1], &error, sizeof error);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written a second time.
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    // While the parent kept its own write end open, the read below would wait forever after a
    // successful exec.
    close(status[1]);
    m_input = input[1];
    m_output = output[0];
    // The status pipe closes on a successful exec; otherwise it carries errno.
    int error = 0;
    ssize_t got = read(status[0], &error, sizeof error);
    close(status[0]);
    if (got != 0) {
        waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    close(m_input);
    close(m_output);
    // The kill comes before waitpid, which could otherwise block on a child that does not react to
    // its closed input.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char c;
    while (read(m_output, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

