#pragma once
// What a crash must leave behind: exactly one dump in the folder the process ran
// in, named for the moment, the process and the thread, holding a minidump that
// the debugger reads as a stop at the fault.
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/crash/crash_probe_runner.h"
#include "tests/support/temp_folder.h"

std::vector<std::string> FilesIn(const TempFolder& folder);

struct ExpectedDump {
    pid_t pid;
    time_t before;  // the test's clock before the process started and after it ended
    time_t after;
    bool onMainThread;
    int signal;
    const char* faultingFunction;  // looked for in the debugger's backtrace
    std::string program;           // the executable the dump belongs to
};

// Google Test checks on the one file `folder` holds.
void ExpectOneCrashDump(const TempFolder& folder, const ExpectedDump& expected);

// How a crashed child must end, and whether it leaves a dump.
struct ExpectedCrash {
    bool traced;
    int signal;
    int exitStatus;  // or 0 when the signal itself ends the process
    bool dump;
    bool onMainThread;
    const char* faultingFunction;
};

// Google Test checks on how the child ran by `program` in `folder` ended between
// `before` and `after`, and on what it left there.
void ExpectCrashOutcome(const ChildResult& result, const ExpectedCrash& expected,
                        const TempFolder& folder, time_t before, time_t after,
                        const std::string& program);

// The dump name "{%08X-%04X-%04X-%04X-%06d%06d}" at the start of `text`, as
// printed; nullopt when the text does not start with one.
struct DumpName {
    std::string seconds, process, thread, random, date, time;
    std::size_t length;
};
std::optional<DumpName> ParseDumpName(const std::string& text);
