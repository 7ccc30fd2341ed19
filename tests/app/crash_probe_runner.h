#pragma once
// Runs tests/app/crash_probe as a child process in a given folder, optionally
// under a tracer that attaches once the probe has armed its crash handling.
#include <sys/types.h>

#include <string>
#include <vector>

struct ProbeResult {
    pid_t pid = 0;
    int status = 0;              // as waitpid reports it
    int signalSeenByTracer = 0;  // the first fatal signal the tracer saw; 0 if none
};

struct ProbeOptions {
    std::vector<std::string> arguments;
    bool traced = false;
    // The largest core size the system allows, so that a process that died by
    // its signal would leave a core file in its folder; otherwise none.
    bool allowCoreFile = true;
};

// Test thread; blocks until the probe has ended.
ProbeResult RunProbe(const std::string& folder, const ProbeOptions& options);

bool DebuggerAvailable();
// lldb's output for "bt" on the minidump `dump` of the probe.
std::string DebuggerBacktrace(const std::string& dump);
