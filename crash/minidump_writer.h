#pragma once
// A minidump of the whole process, written by the crash filter: threads with
// their stacks, loaded modules and, for a crash, the fault.
#include "crash/crash_signals.h"

// Safe inside the crash handler; one caller at a time (the handler's turn sees to
// that). Creates `path` (an existing file is replaced) and writes the dump into
// it. `exception` is the fault the calling thread is handling, or nullptr for a
// dump taken outside a crash. False when the file could not be created or written.
bool WriteMinidumpFile(const char* path, const crash::ExceptionPointers* exception);
