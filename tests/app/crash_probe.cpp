// Arms the crash handling as veltrin does, then faults on demand.
//   crash_probe <basic|locked> <fault> [--wait] [library]
// "basic" keeps only the filter of static initialisation (start-up stopped before
// the lock); "locked" also installs the debugger-aware filter and the lock.
// With --wait it prints "ready" once armed and faults after reading a line.
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "app/crash_filters.h"
#include "platform/crash_signals.h"
#include "platform/signal_stack.h"

// The faulting functions keep plain names: the tests look for them in the
// debugger's backtrace.
namespace probe {

int* volatile g_nowhere = nullptr;
// A real store through null, also in the sanitizer build, which would
// otherwise stop at the store itself.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void CrashByNullWrite() { *g_nowhere = 1; }

[[gnu::noinline]] void CrashByAbort() { std::abort(); }

std::atomic<bool> g_keepRecursing{true};

[[gnu::noinline]] int OverflowStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_keepRecursing.load()) {
        return OverflowStack(depth + 1) + frame[0];
    }
    return frame[0];
}

}  // namespace probe

namespace {

const bool g_basicFilterInstalled = (platform::SetUnhandledExceptionFilter(BasicCrashFilter), true);
std::atomic<int> g_threadsReady{0};

// As the download workers do: each thread has its own alternate signal stack.
void RunInWorkers(int count, void (*work)()) {
    std::thread workers[2];
    for (int i = 0; i < count; ++i) {
        workers[i] = std::thread([count, work] {
            platform::ScopedAlternateSignalStack stack;
            ++g_threadsReady;
            while (g_threadsReady.load() < count) {
            }
            work();
        });
    }
    for (int i = 0; i < count; ++i) {
        workers[i].join();
    }
}

int ReplaceHandlersFromLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto tryReplace = reinterpret_cast<int (*)()>(dlsym(library, "TryReplaceCrashHandlers"));
    return tryReplace == nullptr ? 2 : tryReplace();
}

void Overflow() { probe::OverflowStack(0); }

void DumpTwice() {
    for (int i = 0; i < 2; ++i) {
        char name[64] = {};
        BuildDumpName(name);
        WriteCrashDump(nullptr, name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static_cast<void>(g_basicFilterInstalled);
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_probe <basic|locked> <fault> [--wait] [library]\n");
        return 2;
    }
    const std::string armed = argv[1];
    const std::string fault = argv[2];
    bool wait = false;
    const char* library = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0) {
            wait = true;
        } else {
            library = argv[i];
        }
    }
    if (armed == "locked") {
        platform::SetUnhandledExceptionFilter(DebuggerAwareCrashFilter);
        LockCrashFilter();
    }
    if (wait) {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    }
    if (fault == "null-write") {
        probe::CrashByNullWrite();
    } else if (fault == "worker-null-write") {
        RunInWorkers(1, probe::CrashByNullWrite);
    } else if (fault == "two-workers-null-write") {
        RunInWorkers(2, probe::CrashByNullWrite);
    } else if (fault == "abort") {
        probe::CrashByAbort();
    } else if (fault == "worker-stack-overflow") {
        RunInWorkers(1, Overflow);
    } else if (fault == "foreign-handler") {
        const int refused = ReplaceHandlersFromLibrary(library);
        if (armed == "locked" && refused != 0) {
            return 3;
        }
        probe::CrashByNullWrite();
    } else if (fault == "dump-twice") {
        DumpTwice();
        return 0;
    }
    return 4;
}
