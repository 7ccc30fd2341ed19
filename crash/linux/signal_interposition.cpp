#include <dlfcn.h>

#include <atomic>
#include <cstdint>

#include "crash/linux/signal_interposition.h"

namespace crash {
namespace {

using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);
using SignalFunction = __sighandler_t (*)(int, __sighandler_t);

// Bit (signal - 1) is set for every locked signal.
std::atomic<uint64_t> g_lockedSignals{0};

bool IsLocked(int signal) {
    if (signal < 1 || signal > 64) {
        return false;
    }
    return (g_lockedSignals.load(std::memory_order_acquire) >> (signal - 1)) & 1;
}

// The next definition after ours in the lookup order: the C library's, or a
// sanitizer's wrapper of it. Resolved on first use; the crash handler's
// installation makes that first use happen long before any fault.
template <typename Function>
Function Next(std::atomic<Function>& cache, const char* name) {
    Function function = cache.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cache.store(function, std::memory_order_release);
    }
    return function;
}

std::atomic<SigactionFunction> g_sigaction{nullptr};
std::atomic<SignalFunction> g_signal{nullptr};
std::atomic<SignalFunction> g_bsdSignal{nullptr};
std::atomic<SignalFunction> g_sysvSignal{nullptr};
std::atomic<SignalFunction> g_sigset{nullptr};

int CallSigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    if (IsLocked(signal)) {
        if (previous != nullptr) {
            *previous = {};
            previous->sa_handler = SIG_DFL;
        }
        return 0;
    }
    SigactionFunction next = Next(g_sigaction, "sigaction");
    return next(signal, action, previous);
}

__sighandler_t CallSignal(std::atomic<SignalFunction>& cache, const char* name, int signal,
                          __sighandler_t handler) {
    if (IsLocked(signal)) {
        return SIG_DFL;
    }
    SignalFunction next = Next(cache, name);
    if (next == nullptr) {
        return SIG_ERR;
    }
    return next(signal, handler);
}

}  // namespace

int RealSigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    SigactionFunction next = Next(g_sigaction, "sigaction");
    return next(signal, action, previous);
}

void LockSignalInstallation(int signal) {
    // Resolve now, so no locked call ever has to look a symbol up.
    RealSigaction(0, nullptr, nullptr);
    g_lockedSignals.fetch_or(uint64_t{1} << (signal - 1), std::memory_order_acq_rel);
}

}  // namespace crash

// These definitions take the place of the C library's for the whole process;
// platform/CMakeLists.txt exports them from every executable that links them.
extern "C" {

int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept {
    return crash::CallSigaction(signal, action, previous);
}

int __sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    return crash::CallSigaction(signal, action, previous);
}

__sighandler_t signal(int signal, __sighandler_t handler) noexcept {
    return crash::CallSignal(crash::g_signal, "signal", signal, handler);
}

__sighandler_t ssignal(int signal, __sighandler_t handler) noexcept {
    return crash::CallSignal(crash::g_signal, "signal", signal, handler);
}

__sighandler_t bsd_signal(int signal, __sighandler_t handler) {
    return crash::CallSignal(crash::g_bsdSignal, "bsd_signal", signal, handler);
}

__sighandler_t sysv_signal(int signal, __sighandler_t handler) noexcept {
    return crash::CallSignal(crash::g_sysvSignal, "sysv_signal", signal, handler);
}

__sighandler_t __sysv_signal(int signal, __sighandler_t handler) noexcept {
    return crash::CallSignal(crash::g_sysvSignal, "sysv_signal", signal, handler);
}

__sighandler_t sigset(int signal, __sighandler_t disposition) noexcept {
    return crash::CallSignal(crash::g_sigset, "sigset", signal, disposition);
}

}  // extern "C"
