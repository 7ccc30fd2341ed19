#include "crash/crash_turn.h"

#include <atomic>

#include "crash/crash_process.h"

namespace crash {
namespace {

// The id of the thread running the filter; 0 while none does.
std::atomic<uint32_t> g_crashingThread{0};

}  // namespace

bool TakeCrashTurn(uint32_t self) {
    uint32_t expected = 0;
    while (!g_crashingThread.compare_exchange_weak(expected, self, std::memory_order_acq_rel)) {
        if (expected == self) {
            return false;
        }
        expected = 0;
        PauseBriefly();
    }
    return true;
}

void GiveUpCrashTurn() { g_crashingThread.store(0, std::memory_order_release); }

}  // namespace crash
