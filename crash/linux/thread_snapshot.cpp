/*
 * Collects the registers of the other threads by sending each a signal and letting its handler
 * fill in a slot. SnapshotOtherThreads assigns slots and sends the signals, AnswerSnapshot runs on
 * the receiving threads, and ReleaseThreadSnapshots lets them go on. The slots are the only
 * channel between the two sides, and their atomic state orders the access to the registers.
 * PrepareThreadSnapshots must have succeeded beforehand, and each snapshot needs a release after
 * the stacks are copied, or the threads that answered stay in their handlers.
 */
#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "crash/linux/process_access.h"
#include "crash/linux/signal_interposition.h"
#include "crash/linux/thread_snapshot.h"

namespace crash {
namespace {

constexpr std::size_t kMaxThreads = 512;
constexpr long kAnswerTimeoutMs = 1000;

// The dumping thread moves a slot from kIdle to kRequested, the signalled thread moves it to
// kAnswered, and the release returns it to kIdle.
enum SlotState : int { kIdle, kRequested, kAnswered };

struct Slot {
    // Zero marks a slot that belongs to no thread; the kernel gives no thread that id.
    std::atomic<uint32_t> threadId{0};
    std::atomic<int> state{kIdle};
    CpuContext cpu;
};

Slot g_slots[kMaxThreads];
uint32_t g_threadIds[kMaxThreads];
std::atomic<int> g_signal{0};

// The argument must stay below 1000, because tv_nsec has to be less than a full second. A sleep
// cut short by a signal does no harm, as the callers poll in a loop.
void SleepMilliseconds(long milliseconds) {
    timespec pause{0, milliseconds * 1000000};
    syscall(SYS_nanosleep, &pause, nullptr);
}

// The monotonic clock keeps the wait's deadline unaffected when the wall clock is set.
long MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void AnswerSnapshot(int, siginfo_t* info, void* context) {
    // Only the crash handler's own request is answered; a stray copy of this
    // signal from elsewhere is ignored.
    if (info->si_code != SI_TKILL || static_cast<uint32_t>(info->si_pid) != GetCurrentProcessId()) {
        return;
    }
    // The interrupted code may be about to read errno from its own call, and the sleeps below can
    // change it.
    const int savedErrno = errno;
    const uint32_t self = GetCurrentThreadId();
    for (Slot& slot : g_slots) {
        if (slot.threadId.load(std::memory_order_acquire) != self) {
            continue;
        }
        // The registers are written before the state changes, so whoever reads kAnswered with
        // acquire order also sees them complete. If the request has been withdrawn by then, the
        // exchange fails and the thread returns without waiting.
        CpuContextFromSignalContext(context, &slot.cpu);
        int expected = kRequested;
        if (slot.state.compare_exchange_strong(expected, kAnswered, std::memory_order_acq_rel)) {
            // Keep this thread's stack as it is while the dump copies it.
            while (slot.state.load(std::memory_order_acquire) == kAnswered) {
                SleepMilliseconds(1);
            }
        }
        break;
    }
    errno = savedErrno;
}

}  // namespace

void CpuContextFromSignalContext(const void* signalContext, CpuContext* out) {
    const ucontext_t* context = static_cast<const ucontext_t*>(signalContext);
    const greg_t* registers = context->uc_mcontext.gregs;
    auto reg = [registers](int index) { return static_cast<uint64_t>(registers[index]); };
    out->rax = reg(REG_RAX);
    out->rbx = reg(REG_RBX);
    out->rcx = reg(REG_RCX);
    out->rdx = reg(REG_RDX);
    out->rsi = reg(REG_RSI);
    out->rdi = reg(REG_RDI);
    out->rbp = reg(REG_RBP);
    out->rsp = reg(REG_RSP);
    out->r8 = reg(REG_R8);
    out->r9 = reg(REG_R9);
    out->r10 = reg(REG_R10);
    out->r11 = reg(REG_R11);
    out->r12 = reg(REG_R12);
    out->r13 = reg(REG_R13);
    out->r14 = reg(REG_R14);
    out->r15 = reg(REG_R15);
    out->rip = reg(REG_RIP);
    out->eflags = reg(REG_EFL);
    // CSGSFS packs cs, gs and fs in 16 bits each, from the low end.
    const uint64_t segments = reg(REG_CSGSFS);
    out->cs = static_cast<uint16_t>(segments);
    out->gs = static_cast<uint16_t>(segments >> 16);
    out->fs = static_cast<uint16_t>(segments >> 32);
    const fpregset_t floating = context->uc_mcontext.fpregs;
    out->hasFloatingPoint = floating != nullptr;
    // The pointer refers to state saved outside the register array, so the image is copied.
    // Without one, the zeroed fields and the cleared flag make the writer leave floating point out
    // of the dump's context.
    if (floating != nullptr) {
        static_assert(sizeof(*floating) == sizeof(out->fxsave));
        memcpy(out->fxsave, floating, sizeof(out->fxsave));
        out->mxcsr = floating->mxcsr;
    } else {
        memset(out->fxsave, 0, sizeof(out->fxsave));
        out->mxcsr = 0;
    }
}

// It must not be inlined: the values below are read from this function's own frame and return
// address.
[[gnu::noinline]] void CaptureCallerCpuContext(CpuContext* out) {
    ucontext_t context;
    getcontext(&context);
    CpuContextFromSignalContext(&context, out);
    // This frame is gone by the time the dump copies the stack, so the registers
    // describe the caller at the call instead.
    const auto* frame = static_cast<const uint64_t*>(__builtin_frame_address(0));
    // frame[0] holds the caller's rbp and frame[1] the return address, so the caller's rsp after
    // the return is frame + 2: 0x7010 for a frame at 0x7000.
    out->rbp = frame[0];
    out->rip = reinterpret_cast<uint64_t>(__builtin_return_address(0));
    out->rsp = reinterpret_cast<uint64_t>(frame + 2);
}

void PrepareThreadSnapshots() {
    // A real-time signal that neither the C library nor Qt or libcurl uses. It is
    // installed again on every call: a library loaded since may have taken it.
    const int signal = SIGRTMAX - 2;
    struct sigaction action {};
    action.sa_sigaction = AnswerSnapshot;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // RealSigaction gets through even when the signal is locked. The number is stored only on
    // success, so 0 tells SnapshotOtherThreads that no handler is in place; sending the signal
    // then would end the process by its default action.
    if (RealSigaction(signal, &action, nullptr) == 0) {
        g_signal.store(signal);
    }
}

int ThreadSnapshotSignal() { return g_signal.load(); }

std::size_t SnapshotOtherThreads(ThreadSnapshot* out, std::size_t capacity) {
    const int signal = g_signal.load();
    if (signal == 0) {
        return 0;
    }
    const uint32_t self = GetCurrentThreadId();
    const uint32_t process = GetCurrentProcessId();
    const std::size_t found = ListThreadIds(g_threadIds, kMaxThreads);
    std::size_t requested = 0;
    for (std::size_t i = 0; i < found && requested < capacity; ++i) {
        if (g_threadIds[i] == self) {
            continue;
        }
        Slot& slot = g_slots[requested];
        // The state is set before the thread id, because the handler looks for its id first and
        // must then find the request already there.
        slot.state.store(kRequested, std::memory_order_release);
        slot.threadId.store(g_threadIds[i], std::memory_order_release);
        if (syscall(SYS_tgkill, process, g_threadIds[i], signal) == 0) {
            ++requested;
        } else {
            // The thread has probably ended since it was listed. The slot is cleared and, as
            // `requested` did not advance, serves the next thread.
            slot.threadId.store(0);
            slot.state.store(kIdle);
        }
    }
    // Threads that block the signal or are stopped never answer; the wait for
    // them is bounded.
    const long deadline = MonotonicMilliseconds() + kAnswerTimeoutMs;
    for (;;) {
        std::size_t answered = 0;
        for (std::size_t i = 0; i < requested; ++i) {
            answered += g_slots[i].state.load(std::memory_order_acquire) == kAnswered ? 1 : 0;
        }
        if (answered == requested || MonotonicMilliseconds() >= deadline) {
            break;
        }
        SleepMilliseconds(1);
    }
    std::size_t count = 0;
    // Threads that did not answer are left out and the rest packed together, so the result can be
    // smaller than the number of requests.
    for (std::size_t i = 0; i < requested; ++i) {
        if (g_slots[i].state.load(std::memory_order_acquire) == kAnswered) {
            out[count].threadId = g_slots[i].threadId.load();
            out[count].cpu = g_slots[i].cpu;
            ++count;
        }
    }
    return count;
}

void ReleaseThreadSnapshots() {
    // Clearing the id first keeps a signal that is delivered late from matching a slot. Waiting
    // threads see the state change at their next poll, about a millisecond later.
    for (Slot& slot : g_slots) {
        slot.threadId.store(0, std::memory_order_release);
        slot.state.store(kIdle, std::memory_order_release);
    }
}

}  // namespace crash
