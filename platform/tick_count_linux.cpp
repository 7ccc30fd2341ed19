/*
 * Reads CLOCK_BOOTTIME, which also counts time spent suspended, and keeps the low 32 bits of the
 * milliseconds.
 */
#include <time.h>

#include "platform/tick_count.h"

namespace platform {

uint32_t GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Wraps after about 49.7 days: 4294967297 ms comes out as 1.
    return static_cast<uint32_t>(milliseconds);
}

}  // namespace platform
