#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "crash/crash_signals.h"
#include "crash/crash_turn.h"
#include "crash/linux/process_access.h"
#include "crash/linux/signal_interposition.h"
#include "crash/linux/signal_stack.h"
#include "crash/linux/thread_creation.h"
#include "crash/linux/thread_snapshot.h"

namespace crash {
namespace {

// The faults that end a process with a core dump. SIGSYS belongs: it is how the
// kernel refuses a forbidden system call, a fault of the program itself.
// SIGTRAP does not: it is the debuggers' and profilers' own channel (breakpoints,
// single steps, deliberate traps), and locking it would take it from them.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

std::atomic<CrashFilter> g_filter{nullptr};
std::once_flag g_prepared;
constexpr std::size_t kStackObjectSize = sizeof(ScopedAlternateSignalStack);
alignas(ScopedAlternateSignalStack) unsigned char g_mainThreadStack[kStackObjectSize];

// The process ends as if the shell had reported the signal (128 + its number),
// but through a normal exit: no crash message, no core file.
[[noreturn]] void EndQuietly(int signal) {
    syscall(SYS_exit_group, 128 + signal);
    __builtin_unreachable();
}

void HandOnToDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    RealSigaction(signal, &fallback, nullptr);
    // The handler runs with SA_NODEFER, so the signal is taken at once with its
    // default action; a tracer sees it arrive a second time.
    syscall(SYS_tgkill, GetCurrentProcessId(), GetCurrentThreadId(), signal);
}

void HandleFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const uint32_t self = GetCurrentThreadId();
    if (!TakeCrashTurn(self)) {
        EndQuietly(signal);
    }
    ExceptionPointers pointers{signal, info, context};
    const CrashFilter filter = g_filter.load(std::memory_order_acquire);
    if (filter != nullptr && filter(&pointers) != 0) {
        EndQuietly(signal);
    }
    GiveUpCrashTurn();
    HandOnToDefaultAction(signal);
    errno = savedErrno;
}

void PrepareOnce() {
    PrepareCrashProcessAccess();
    // The thread that arms the handling (the main thread) keeps its stack for the
    // life of the process: never destroyed, because static destructors run after
    // any scope could end, and may fault too. Threads started later get theirs as
    // they start.
    new (g_mainThreadStack) ScopedAlternateSignalStack;
    PrepareThreadCreation();
}

// Through the C library's own call, lock or no lock: a library loaded since the
// last installation (a Qt plugin, libcurl's start-up) may have put its handlers
// in place of ours, and the lock must not keep them there.
void InstallHandlers() {
    std::call_once(g_prepared, PrepareOnce);
    PrepareThreadSnapshots();
    struct sigaction action {};
    action.sa_sigaction = HandleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) {
        RealSigaction(signal, &action, nullptr);
    }
}

}  // namespace

CrashFilter SetUnhandledExceptionFilter(CrashFilter filter) {
    InstallHandlers();
    PrepareCrashProcessAccess();
    return g_filter.exchange(filter, std::memory_order_acq_rel);
}

bool IsDebuggerPresent() {
    char status[4096];
    const std::size_t size = ReadProcSelfFile("status", status, sizeof status - 1);
    status[size] = '\0';
    const char* line = strstr(status, "TracerPid:");
    if (line == nullptr) {
        return false;
    }
    line += strlen("TracerPid:");
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    return *line >= '1' && *line <= '9';
}

void LockUnhandledExceptionFilter() {
    // Locked first, so nothing can slip in between our installation and the lock.
    for (int signal : kFatalSignals) {
        LockSignalInstallation(signal);
    }
    InstallHandlers();
    if (ThreadSnapshotSignal() != 0) {
        LockSignalInstallation(ThreadSnapshotSignal());
    }
}

}  // namespace crash
