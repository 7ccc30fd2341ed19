#pragma once
// The registers of the process's threads at the moment of a crash.
#include <cstddef>
#include <cstdint>

namespace crash {

// The x86-64 register set of one thread.
struct CpuContext {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, fs, gs;
    bool hasFloatingPoint;
    uint32_t mxcsr;
    uint8_t fxsave[512];  // the FXSAVE image: x87, MMX and SSE state
};

struct ThreadSnapshot {
    uint32_t threadId;
    CpuContext cpu;
};

// Async-signal-safe. The registers a signal handler received (a ucontext_t*).
void CpuContextFromSignalContext(const void* signalContext, CpuContext* out);

// Async-signal-safe. The registers of the caller, as they are where it called
// this, for a dump taken outside a signal handler.
void CaptureCallerCpuContext(CpuContext* out);

// Any thread, before any fault; does not block. Installs the handler with which
// other threads answer SnapshotOtherThreads, again on every call.
void PrepareThreadSnapshots();

// Async-signal-safe; blocks for at most about a second. Asks every other thread of
// the process for its registers and fills `out` with those that answered. The
// answering threads wait, their stacks untouched, until ReleaseThreadSnapshots.
// Not reentrant: the crash handler's lock keeps callers one at a time.
std::size_t SnapshotOtherThreads(ThreadSnapshot* out, std::size_t capacity);
void ReleaseThreadSnapshots();

// The signal SnapshotOtherThreads sends.
int ThreadSnapshotSignal();

}  // namespace crash
