// A library that, once loaded, tries to take the fatal signals for itself, as a
// third-party library with its own crash reporter would.
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kForeignHandlerExit = 42;

void ForeignHandler(int) { _exit(kForeignHandlerExit); }

}  // namespace

// Returns 0 when every attempt reported no previous handler; otherwise a bit per
// attempt that saw one (or failed).
extern "C" int TryReplaceCrashHandlers() {
    int sawPrevious = 0;
    struct sigaction action {};
    action.sa_handler = ForeignHandler;
    struct sigaction previous {};
    if (sigaction(SIGSEGV, &action, &previous) != 0 || previous.sa_handler != SIG_DFL ||
        (previous.sa_flags & SA_SIGINFO) != 0) {
        sawPrevious |= 1;
    }
    if (signal(SIGABRT, ForeignHandler) != SIG_DFL) {
        sawPrevious |= 2;
    }
    if (sysv_signal(SIGBUS, ForeignHandler) != SIG_DFL) {
        sawPrevious |= 4;
    }
    if (ssignal(SIGFPE, ForeignHandler) != SIG_DFL) {
        sawPrevious |= 8;
    }
    return sawPrevious;
}
