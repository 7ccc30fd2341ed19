#pragma once
// The program's crash filters: a crash of any thread leaves a minidump named
// after the moment, the process and the thread in the current folder, and the
// process ends quietly.
#include "crash/crash_signals.h"

// The dump file's path; it starts as "veltrin.exe" and each dump rewrites its
// extension in place, so the first dump goes to "veltrin {name} Crash.DMP".
extern char g_dumpPath[260];

// Writes a dump and returns 1: the process then ends quietly.
int BasicCrashFilter(crash::ExceptionPointers* exceptionPointers);

// Returns 0, writing nothing, while a debugger is attached: the fault goes on to
// it. Otherwise does what BasicCrashFilter does.
int DebuggerAwareCrashFilter(crash::ExceptionPointers* exceptionPointers);

// Main thread, at start-up; does not block. From now on nothing else in the
// process can install a crash handler of its own.
void LockCrashFilter();

// See crash/dump_name.h; `buffer` holds 64 chars.
void BuildDumpName(char* buffer);

// Safe inside the crash handler. Rewrites g_dumpPath for `name` and writes a
// minidump there. `exceptionPointers` may be nullptr for a dump outside a crash.
// Returns 0.
int WriteCrashDump(crash::ExceptionPointers* exceptionPointers, const char* name);
