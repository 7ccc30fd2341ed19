#pragma once
// The process's last word on a fatal fault of any thread: one handler, which
// hands the fault to a replaceable crash filter. On Windows that handler is the
// system's unhandled-exception filter; on Linux, the handlers of the fatal signals.
#if defined(_WIN32)
struct _EXCEPTION_POINTERS;
#else
#include <signal.h>
#endif

namespace crash {

#if defined(_WIN32)
using ExceptionPointers = _EXCEPTION_POINTERS;
#else
struct ExceptionPointers {
    int signal;
    siginfo_t* info;
    void* context;  // the fault's ucontext_t*
};
#endif

// A filter returns 1 to end the process quietly once it is done, or 0 to hand
// the fault on: the system's own handling then takes place (on Linux the signal's
// default action), and a debugger attached to the process sees it. Two threads
// that fault at once run it one after the other.
using CrashFilter = int (*)(ExceptionPointers*);

// Any thread, does not block. Installs the process's handler, in place of any
// other, and makes `filter` the one it calls. Returns the filter it replaces. On
// Linux the first call also gives the calling thread an alternate signal stack
// for the life of the process, and every thread started from then on one of its
// own.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter);

// Any thread; safe inside the handler. True while a debugger is attached.
bool IsDebuggerPresent();

// Any thread, does not block. Installs the process's handler again, in place of
// any other, and from now on attempts by any code of the process to install a
// handler of its own through the system's calls install nothing and report that
// no handler was installed before.
void LockUnhandledExceptionFilter();

}  // namespace crash
