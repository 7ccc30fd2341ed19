/*
 * Runs the probe as a child with pipes on its standard input and output, and reports how it ended.
 * An untraced run is simply waited for. A traced one first prints a line, is then attached to, and
 * faults only after a line is sent back, so the tracer is in place before the fault. A dump is
 * read by running lldb and collecting its output.
 */
#include "tests/app/crash_probe_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Both ends close on exec; the probe keeps only the copies that dup2 makes, which do not inherit
// that flag.
class Pipe {
public:
    Pipe() {
        if (pipe2(m_fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Read() const { return m_fds[0]; }
    int Write() const { return m_fds[1]; }
    void CloseRead() { Close(m_fds[0]); }
    void CloseWrite() { Close(m_fds[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) {
            close(fd);
            // Marks the end as closed, so the destructor does not close a number that may since
            // belong to another file.
            fd = -1;
        }
    }
    int m_fds[2];
};

bool IsFatal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
           signal == SIGABRT || signal == SIGSYS;
}

void WaitForLine(int fd) {
    char c = 0;
    // Also ends when the pipe closes, so a probe that dies before its line does not hang the test.
    while (read(fd, &c, 1) == 1 && c != '\n') {
    }
}

// Passes every signal on, as a debugger told to continue does, and notes the
// first fatal one.
int TraceUntilEnd(pid_t pid, int* status) {
    int seen = 0;
    for (;;) {
        if (waitpid(pid, status, 0) != pid || WIFEXITED(*status) || WIFSIGNALED(*status)) {
            return seen;
        }
        int deliver = 0;
        // Bits above the low 16 mark a ptrace event rather than a signal on its way; such a stop
        // is resumed with no signal.
        if ((*status >> 16) == 0) {
            deliver = WSTOPSIG(*status);
            if (seen == 0 && IsFatal(deliver)) {
                seen = deliver;
            }
        }
        ptrace(PTRACE_CONT, pid, nullptr, deliver);
    }
}

}  // namespace

ProbeResult RunProbe(const std::string& folder, const ProbeOptions& options) {
    std::vector<std::string> arguments{CRASH_PROBE_PATH};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    if (options.traced) {
        arguments.emplace_back("--wait");
    }
    // These pointers refer into the strings of arguments, which must not change until the exec.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    rlimit core{0, 0};
    if (options.allowCoreFile) {
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
    }

    Pipe toProbe;
    Pipe fromProbe;
    ProbeResult result;
    result.pid = fork();
    if (result.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (result.pid == 0) {
        if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_CORE, &core) != 0 ||
            dup2(toProbe.Read(), STDIN_FILENO) < 0 || dup2(fromProbe.Write(), STDOUT_FILENO) < 0) {
            // _exit skips the exit handlers and buffered output inherited from the test process;
            // 120 and 121 tell a failed set-up from a failed exec.
            _exit(120);
        }
        execv(argv[0], argv.data());
        _exit(121);
    }
    // While the parent held its own write end, the wait for the line could never see the end of
    // the output.
    toProbe.CloseRead();
    fromProbe.CloseWrite();
    if (options.traced) {
        WaitForLine(fromProbe.Read());
        // Seizing attaches without stopping the probe, and the option kills it should the tracer
        // exit first.
        ptrace(PTRACE_SEIZE, result.pid, nullptr, PTRACE_O_EXITKILL);
        static_cast<void>(write(toProbe.Write(), "go\n", 3));
        result.signalSeenByTracer = TraceUntilEnd(result.pid, &result.status);
    } else {
        waitpid(result.pid, &result.status, 0);
    }
    return result;
}

bool DebuggerAvailable() { return access("/usr/bin/lldb", X_OK) == 0; }

std::string DebuggerBacktrace(const std::string& dump) {
    const std::string command =
        "/usr/bin/lldb --batch -o bt --core '" + dump + "' '" + CRASH_PROBE_PATH + "' 2>&1";
    // If popen fails, the pointer is null, pclose is not called and the text stays empty.
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> chunk;
    while (output != nullptr && fgets(chunk.data(), chunk.size(), output.get()) != nullptr) {
        text += chunk.data();
    }
    return text;
}
