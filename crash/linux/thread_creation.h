#pragma once
// The process's own definition of pthread_create: every thread started through
// it, by the program or by any library (Qt's threads, libcurl's resolver), runs
// with an alternate signal stack of its own, so that a thread that overflows its
// stack still reaches the crash handler. It reaches callers through the dynamic
// linker, as the signal calls of crash/linux/signal_interposition.h do; a thread made
// by a raw clone system call, or by the C library for itself, goes around it.
namespace crash {

// Any thread, does not block. Looks up the C library's pthread_create now, so that
// no thread creation has to, and makes this definition part of the program.
void PrepareThreadCreation();

}  // namespace crash
