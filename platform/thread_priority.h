#pragma once
// Background work that must never slow the window down runs at the lowest
// scheduling priority the system offers.
#include <system_error>

namespace platform {

// Calling thread only, non-blocking. Moves the calling thread to SCHED_IDLE, or when
// that is refused to nice 19. The error of the nice value when neither could be
// set; the thread then runs on at its present priority.
std::error_code SetCurrentThreadPriorityIdle();

}  // namespace platform
