#pragma once
// What a crash must leave behind: exactly one dump in the folder the process ran
// in, named for the moment, the process and the thread, holding a minidump that
// the debugger reads as a stop at the fault.
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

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

// The dump name "{%08X-%04X-%04X-%04X-%06d%06d}" at the start of `text`, as
// printed; nullopt when the text does not start with one.
struct DumpName {
    std::string seconds, process, thread, random, date, time;
    std::size_t length;
};
std::optional<DumpName> ParseDumpName(const std::string& text);
