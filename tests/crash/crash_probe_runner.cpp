/*
 * Starts a program with its standard input and output on two pipes and waits until it ends,
 * keeping its wait status. Control runs in a fixed order: fork, wait for readiness, attach as
 * tracer if asked, send the order, then wait. Attaching comes before the order, so a fault set off
 * by the order cannot happen untraced. The remaining code builds a probe's options for that run
 * and collects lldb's backtrace as text.
 */
#include "tests/crash/crash_probe_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace {

// Owns both ends of a pipe. A closed end becomes -1, so closing one early and again in the
// destructor never hits a descriptor number reused since.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the original ends out of the new program; the copies dup2 makes lack
        // the flag and survive as its standard input and output.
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
            fd = -1;
        }
    }
    int m_fds[2];
};

bool IsFatal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
           signal == SIGABRT || signal == SIGSYS;
}

// True when a whole line arrived before the end of the output.
bool WaitForLine(int fd) {
    char c = 0;
    // Reading single bytes leaves whatever follows the newline in the pipe. End of output and a
    // read error both end the loop.
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return true;
        }
    }
    return false;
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
        // The bits above 16 are set for ptrace event stops, which carry no signal to pass on, so 0
        // is delivered. A SIGSEGV stop reads 0x0b7f: the shift gives 0 and WSTOPSIG gives 11.
        if ((*status >> 16) == 0) {
            deliver = WSTOPSIG(*status);
            if (seen == 0 && IsFatal(deliver)) {
                seen = deliver;
            }
        }
        ptrace(PTRACE_CONT, pid, nullptr, deliver);
    }
}

// The test's environment with `overrides` put over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so an override "PATH=/x" replaces "PATH=/bin" but not
        // "PATH_EXTRA=1".
        const std::string name = text.substr(0, text.find('=') + 1);
        bool overridden = false;
        for (const std::string& override : overrides) {
            overridden = overridden || override.rfind(name, 0) == 0;
        }
        if (!overridden) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The pointers lead into the strings of `texts`, which must outlive them unchanged. The closing
// null is the end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult RunChild(const std::string& folder, const ChildOptions& options) {
    // All of this is built before the fork, so the child allocates nothing between fork and
    // execve, when another thread's heap lock could be stuck.
    std::vector<std::string> command = options.command;
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    const std::vector<char*> argv = Pointers(command);
    const std::vector<char*> envp = Pointers(environment);
    rlimit core{0, 0};
    if (options.allowCoreFile) {
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
    }

    Pipe toChild;
    Pipe fromChild;
    ChildResult result;
    result.pid = fork();
    if (result.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (result.pid == 0) {
        // An ignored signal stays ignored across execve, and an earlier run may have left SIGPIPE
        // ignored in this process.
        signal(SIGPIPE, SIG_DFL);
        if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_CORE, &core) != 0 ||
            dup2(toChild.Read(), STDIN_FILENO) < 0 || dup2(fromChild.Write(), STDOUT_FILENO) < 0) {
            _exit(120);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(121);
    }
    // While the parent held its own copy of the write end, a read from a dead child would never
    // reach end of file.
    toChild.CloseRead();
    fromChild.CloseWrite();
    result.ready = !options.waitUntilReady || options.waitUntilReady(fromChild.Read());
    if (!result.ready) {
        kill(result.pid, SIGKILL);
        waitpid(result.pid, &result.status, 0);
        return result;
    }
    if (options.traced) {
        // Seizing does not stop the child, and EXITKILL ends it should the tracer exit first.
        ptrace(PTRACE_SEIZE, result.pid, nullptr, PTRACE_O_EXITKILL);
    }
    if (!options.order.empty()) {
        // A child that ended before its order must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        static_cast<void>(write(toChild.Write(), options.order.data(), options.order.size()));
    }
    if (options.traced) {
        result.signalSeenByTracer = TraceUntilEnd(result.pid, &result.status);
    } else {
        waitpid(result.pid, &result.status, 0);
    }
    return result;
}

ChildResult RunProbe(const std::string& folder, const ProbeOptions& options) {
    ChildOptions child;
    child.command = {CRASH_PROBE_PATH};
    child.command.insert(child.command.end(), options.arguments.begin(), options.arguments.end());
    child.traced = options.traced;
    child.allowCoreFile = options.allowCoreFile;
    if (options.traced) {
        // The probe gets "--wait" last, its first output line counts as ready, and "go" releases
        // it. Untraced, it runs straight through with no order.
        child.command.emplace_back("--wait");
        child.waitUntilReady = WaitForLine;
        child.order = "go\n";
    }
    return RunChild(folder, child);
}

bool DebuggerAvailable() { return access("/usr/bin/lldb", X_OK) == 0; }

std::string DebuggerBacktrace(const std::string& dump, const std::string& program) {
    const std::string command =
        "/usr/bin/lldb --batch -o bt --core '" + dump + "' '" + program + "' 2>&1";
    // The deleter is skipped for a null pointer, so a failed popen yields an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> chunk;
    while (output != nullptr && fgets(chunk.data(), chunk.size(), output.get()) != nullptr) {
        text += chunk.data();
    }
    return text;
}
