#pragma once
// A minidump of the whole process: system, threads with registers and stacks,
// loaded modules with build ids, the memory map and, for a crash, the fault.
#include "platform/crash_signals.h"

// Async-signal-safe; one caller at a time (the crash handler's lock sees to
// that). Writes into the open file `fd`. `exception` is the fault the calling
// thread is handling, or nullptr for a dump taken outside a crash. Returns false
// when the file could not be written.
bool WriteMinidump(int fd, const platform::ExceptionPointers* exception);
