#include "tests/crash/crash_faults.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace probe {

int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_one = 1;
std::atomic<bool> g_keepRecursing{true};

// The sanitizer build would stop at the faulting operation itself and report it;
// these must reach the signal.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void CrashByNullWrite() { *g_nowhere = 1; }

[[gnu::noinline]] void CrashByAbort() { std::abort(); }

// Two pages of a shared mapping of a one-page file: the second lies past the
// file's end. The first page stays readable and holds no ELF header, so the
// mapping is nothing the dump's module list looks into.
[[gnu::noinline]] void CrashByBusError() {
    const long page = sysconf(_SC_PAGESIZE);
    const int fd = memfd_create("probe", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, page) != 0) {
        return;
    }
    auto* pages =
        static_cast<volatile char*>(mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0));
    if (pages != MAP_FAILED) {
        static_cast<void>(pages[page]);
    }
}

[[gnu::noinline]] void CrashByIllegalInstruction() { __builtin_trap(); }

[[gnu::noinline, gnu::no_sanitize("undefined")]] void CrashByDivideByZero() {
    // Both operands unknown to the compiler, or it turns 1 / x into a comparison.
    g_zero = g_one / g_zero;
}

// The kernel answers a system call that a seccomp filter traps with SIGSYS. The
// filter applies to this thread only, and traps only acct, which nothing else calls.
[[gnu::noinline]] void CrashByBadSystemCall() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_acct, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        return;
    }
    syscall(SYS_acct, nullptr);
}

[[gnu::noinline]] int OverflowStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_keepRecursing.load()) {
        return OverflowStack(depth + 1) + frame[0];
    }
    return frame[0];
}

void CrashByStackOverflow() { OverflowStack(0); }

namespace {

constexpr FaultKind kFaults[] = {
    {"null-write", SIGSEGV, "probe::CrashByNullWrite", CrashByNullWrite},
    {"abort", SIGABRT, "probe::CrashByAbort", CrashByAbort},
    {"bus-error", SIGBUS, "probe::CrashByBusError", CrashByBusError},
    {"illegal-instruction", SIGILL, "probe::CrashByIllegalInstruction", CrashByIllegalInstruction},
    {"divide-by-zero", SIGFPE, "probe::CrashByDivideByZero", CrashByDivideByZero},
    {"bad-system-call", SIGSYS, "probe::CrashByBadSystemCall", CrashByBadSystemCall},
    {"stack-overflow", SIGSEGV, "probe::OverflowStack", CrashByStackOverflow},
};

}  // namespace

const FaultKind* FindFault(const std::string& name) {
    for (const FaultKind& kind : kFaults) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace probe
