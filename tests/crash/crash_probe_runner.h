#pragma once
// Runs a program that is meant to crash (tests/app/crash_probe, or veltrin itself)
// as a child process in a given folder, optionally under a tracer that attaches
// once the child is ready, and tells it when to fault.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    pid_t pid = 0;
    bool ready = false;          // false: the child never got ready and was killed
    int status = 0;              // as waitpid reports it
    int signalSeenByTracer = 0;  // the first fatal signal the tracer saw; 0 if none
};

struct ChildOptions {
    std::vector<std::string> command;      // the program, then its arguments
    std::vector<std::string> environment;  // "NAME=value" entries over the test's own
    bool traced = false;
    // The largest core size the system allows, so that a process that died by
    // its signal would leave a core file in its folder; otherwise none.
    bool allowCoreFile = true;
    // Blocks until the child is ready for its order, reading its standard output
    // if need be; false when it never will be. Unset: ready at once.
    std::function<bool(int childOutput)> waitUntilReady;
    // Written to the child's standard input once it is ready and, when traced, the
    // tracer has attached.
    std::string order;
};

// Test thread; blocks until the child has ended.
ChildResult RunChild(const std::string& folder, const ChildOptions& options);

struct ProbeOptions {
    std::vector<std::string> arguments;
    bool traced = false;
    bool allowCoreFile = true;
};

// tests/app/crash_probe with these arguments; when traced, it faults only once
// the tracer has attached.
ChildResult RunProbe(const std::string& folder, const ProbeOptions& options);

bool DebuggerAvailable();
// lldb's output for "bt" on the minidump `dump` of a run of `program`.
std::string DebuggerBacktrace(const std::string& dump, const std::string& program);
