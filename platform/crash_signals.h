#pragma once
// The process's fatal-signal handling: one handler for every fatal fault of any
// thread, which hands the fault to a replaceable crash filter.
#include <signal.h>

namespace platform {

struct ExceptionPointers {
    int signal;
    siginfo_t* info;
    void* context;  // the fault's ucontext_t*
};

// A filter returns 1 to end the process quietly once it is done, or 0 to hand
// the fault on: the signal's default action then takes place, and a debugger
// attached to the process sees it.
using CrashFilter = int (*)(ExceptionPointers*);

// Any thread, does not block. Installs the handlers of the fatal signals, in
// place of any other handler, and makes `filter` the one they call. The first call
// also gives the calling thread an alternate signal stack for the life of the
// process, and every thread started from then on one of its own. Returns the
// filter it replaces.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter);

// Any thread, async-signal-safe. True while a tracer (a debugger) is attached.
bool IsDebuggerPresent();

// Any thread, does not block. Installs the handlers of the fatal signals again, in
// place of any other handler, and from now on attempts by any code of the process
// to install a handler for them through the C library install nothing and report
// that no handler was installed before.
void LockFatalSignalHandlers();

}  // namespace platform
