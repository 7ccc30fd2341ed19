#pragma once
// The process's own definitions of the C library's signal-installation functions.
// Until signals are locked they pass every call on to the C library; afterwards a
// call for a locked signal installs nothing and reports no previous handler.
// They reach code that calls the C library through the dynamic linker: the
// program, its libraries and anything loaded later. A raw rt_sigaction system call,
// or a library opened with RTLD_DEEPBIND, goes around them.
#include <signal.h>

namespace crash {

// Any thread, async-signal-safe. Installs or reads a handler through the C
// library, whether or not the signal is locked.
int RealSigaction(int signal, const struct sigaction* action, struct sigaction* previous);

// Any thread, does not block. Adds `signal` to the locked set; no way back.
void LockSignalInstallation(int signal);

}  // namespace crash
