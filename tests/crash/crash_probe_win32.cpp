// Arms the crash handling as veltrin.exe does, then faults on demand.
//   crash_probe_win32 <arming> <fault>
// Arming: "basic" keeps only the filter of static initialisation (start-up stopped
// before the lock); "locked" also installs the debugger-aware filter and the lock;
// "foreign-before-filter" and "foreign-before-lock" arm as "locked" does, after
// other code has installed its own filter at that point, as a library loaded
// during start-up may.
// Fault: "access-violation" or "stack-overflow" on the main thread;
// "worker-<fault>" on another thread; "two-workers-<fault>" on two at once;
// "foreign-filter": other code installs its own filter, through kernel32 and
// through the library that implements the call, then the main thread writes
// through null; "filters-with-debugger": both filters run outside a crash while the
// process says a debugger is attached, and the exit code tells what they returned;
// "dump-twice": two dumps outside a crash, and a normal end.
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "crash/crash_filters.h"
#include "crash/crash_signals.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kLockDidNotHold = 3;
constexpr int kNoFault = 4;
constexpr UINT kForeignFilterExit = 42;

const bool g_basicFilterInstalled = (crash::SetUnhandledExceptionFilter(BasicCrashFilter), true);

int* volatile g_nowhere = nullptr;
std::atomic<bool> g_keepRecursing{true};
std::atomic<int> g_threadsReady{0};

[[gnu::noinline]] void CrashByAccessViolation() { *g_nowhere = 1; }

// Frames of two pages, which the compiler probes page by page as Windows asks:
// the overflow then hits the guard page below a frame still being set up, and the
// faulting thread is left a few pages, too few for the dump writer. (Wine cannot
// hand an overflow by small frames to any handler: the thread dies in its own
// exception dispatch.)
[[gnu::noinline]] int OverflowStack(int depth) {
    volatile char frame[8192];
    frame[0] = static_cast<char>(depth);
    if (g_keepRecursing.load()) {
        return OverflowStack(depth + 1) + frame[0];
    }
    return frame[0];
}

void CrashByStackOverflow() { OverflowStack(0); }

using Fault = void (*)();

Fault FindFault(const std::string& name) {
    if (name == "access-violation") {
        return CrashByAccessViolation;
    }
    if (name == "stack-overflow") {
        return CrashByStackOverflow;
    }
    std::fprintf(stderr, "unknown fault %s\n", name.c_str());
    std::exit(kUsageError);
}

void RunInWorkers(int count, Fault fault) {
    std::thread workers[2];
    for (int i = 0; i < count; ++i) {
        workers[i] = std::thread([count, fault] {
            ++g_threadsReady;
            while (g_threadsReady.load() < count) {
            }
            fault();
        });
    }
    for (int i = 0; i < count; ++i) {
        workers[i].join();
    }
}

LONG WINAPI ForeignFilter(EXCEPTION_POINTERS*) {
    ::TerminateProcess(::GetCurrentProcess(), kForeignFilterExit);
    return EXCEPTION_EXECUTE_HANDLER;
}

// As other code of the process would: through kernel32's import, and through the
// library that implements the call, found as another library finds it. True when
// every attempt reported no filter installed before.
bool InstallForeignFilter() {
    bool allRefused = ::SetUnhandledExceptionFilter(ForeignFilter) == nullptr;
    HMODULE implementation = ::LoadLibraryW(L"kernelbase.dll");
    if (implementation != nullptr) {
        using Install = LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER);
        auto install = reinterpret_cast<Install>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(implementation, "SetUnhandledExceptionFilter")));
        if (install != nullptr) {
            allRefused = install(ForeignFilter) == nullptr && allRefused;
        }
    }
    return allRefused;
}

// What a debugger's attach sets, and what the system reads to answer whether one is.
void PretendDebuggerAttached() {
    // The process environment block's address sits at gs:0x60 on x64.
    PEB* block = nullptr;
    asm volatile("mov %%gs:0x60, %0" : "=r"(block));
    block->BeingDebugged = TRUE;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

void DumpTwice() {
    for (int i = 0; i < 2; ++i) {
        char name[64] = {};
        BuildDumpName(name);
        WriteCrashDump(nullptr, name);
    }
}

// 10 + what the debugger-aware filter returned, + 2 × what the basic one returned.
int RunFiltersWithDebugger() {
    PretendDebuggerAttached();
    const int debuggerAware = DebuggerAwareCrashFilter(nullptr);
    const int basic = BasicCrashFilter(nullptr);
    return 10 + debuggerAware + 2 * basic;
}

}  // namespace

int main(int argc, char** argv) {
    static_cast<void>(g_basicFilterInstalled);
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_probe_win32 <arming> <fault>\n");
        return kUsageError;
    }
    const std::string arming = argv[1];
    const std::string fault = argv[2];
    if (arming == "foreign-before-filter") {
        InstallForeignFilter();
    }
    if (arming != "basic") {
        crash::SetUnhandledExceptionFilter(DebuggerAwareCrashFilter);
        if (arming == "foreign-before-lock") {
            InstallForeignFilter();
        }
        LockCrashFilter();
    }
    if (fault == "foreign-filter") {
        const bool refused = InstallForeignFilter();
        if (arming != "basic" && !refused) {
            return kLockDidNotHold;
        }
        CrashByAccessViolation();
    } else if (fault == "filters-with-debugger") {
        return RunFiltersWithDebugger();
    } else if (fault == "dump-twice") {
        DumpTwice();
        return 0;
    } else if (StartsWith(fault, "worker-")) {
        RunInWorkers(1, FindFault(fault.substr(std::string("worker-").size())));
    } else if (StartsWith(fault, "two-workers-")) {
        RunInWorkers(2, FindFault(fault.substr(std::string("two-workers-").size())));
    } else {
        FindFault(fault)();
    }
    return kNoFault;
}
