// Arms the crash handling as veltrin does, then faults on demand.
//   crash_probe <arming> <fault> [--wait] [library]
// Arming: "basic" keeps only the filter of static initialisation (start-up stopped
// before the lock); "locked" also installs the debugger-aware filter and the lock;
// "replaced-before-filter" and "replaced-before-lock" arm as "locked" does, after
// the library has replaced the handlers at that point, as a Qt plugin loaded
// during start-up may.
// Fault: one of tests/crash/crash_faults.h on the main thread; "worker-<fault>" on
// a std::thread; "two-workers-<fault>" on two at once; "library-thread-<fault>" on
// a thread the library starts with plain pthread_create; "foreign-handler": the
// library tries to replace the handlers, then the main thread writes through null;
// "dump-twice": two dumps outside a crash, and a normal end.
// With --wait it prints "ready" once armed and faults after reading a line.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "crash/crash_filters.h"
#include "crash/crash_signals.h"
#include "tests/crash/crash_faults.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kLockDidNotHold = 3;
constexpr int kNoFault = 4;

const bool g_basicFilterInstalled = (crash::SetUnhandledExceptionFilter(BasicCrashFilter), true);
std::atomic<int> g_threadsReady{0};

// No alternate signal stack is set up here: every thread gets one as it starts.
void RunInWorkers(int count, const probe::FaultKind& kind) {
    std::thread workers[2];
    for (int i = 0; i < count; ++i) {
        workers[i] = std::thread([count, &kind] {
            ++g_threadsReady;
            while (g_threadsReady.load() < count) {
            }
            kind.fault();
        });
    }
    for (int i = 0; i < count; ++i) {
        workers[i].join();
    }
}

void* OpenLibrary(const char* path) {
    void* library = path == nullptr ? nullptr : dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the library: %s\n", path == nullptr ? "none" : dlerror());
        std::exit(kUsageError);
    }
    return library;
}

template <typename Function>
Function LibraryFunction(const char* path, const char* name) {
    auto function = reinterpret_cast<Function>(dlsym(OpenLibrary(path), name));
    if (function == nullptr) {
        std::fprintf(stderr, "the library has no %s\n", name);
        std::exit(kUsageError);
    }
    return function;
}

// Returns 0 when every attempt reported no previous handler.
int ReplaceHandlersFromLibrary(const char* path) {
    return LibraryFunction<int (*)()>(path, "TryReplaceCrashHandlers")();
}

const probe::FaultKind& RequireFault(const std::string& name) {
    const probe::FaultKind* kind = probe::FindFault(name);
    if (kind == nullptr) {
        std::fprintf(stderr, "unknown fault %s\n", name.c_str());
        std::exit(kUsageError);
    }
    return *kind;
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

}  // namespace

int main(int argc, char** argv) {
    static_cast<void>(g_basicFilterInstalled);
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_probe <arming> <fault> [--wait] [library]\n");
        return kUsageError;
    }
    const std::string arming = argv[1];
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
    if (arming == "replaced-before-filter") {
        ReplaceHandlersFromLibrary(library);
    }
    if (arming != "basic") {
        crash::SetUnhandledExceptionFilter(DebuggerAwareCrashFilter);
        if (arming == "replaced-before-lock") {
            ReplaceHandlersFromLibrary(library);
        }
        LockCrashFilter();
    }
    if (wait) {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    }
    if (fault == "foreign-handler") {
        const int refused = ReplaceHandlersFromLibrary(library);
        if (arming != "basic" && refused != 0) {
            return kLockDidNotHold;
        }
        RequireFault("null-write").fault();
    } else if (fault == "dump-twice") {
        DumpTwice();
        return 0;
    } else if (StartsWith(fault, "worker-")) {
        RunInWorkers(1, RequireFault(fault.substr(std::strlen("worker-"))));
    } else if (StartsWith(fault, "two-workers-")) {
        RunInWorkers(2, RequireFault(fault.substr(std::strlen("two-workers-"))));
    } else if (StartsWith(fault, "library-thread-")) {
        LibraryFunction<int (*)(const probe::FaultKind*)>(library, "FaultOnOwnThread")(
            &RequireFault(fault.substr(std::strlen("library-thread-"))));
    } else {
        RequireFault(fault).fault();
    }
    return kNoFault;
}
