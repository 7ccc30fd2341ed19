#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/error_or.h"
#include "platform/thread_priority.h"

namespace platform {

std::error_code SetCurrentThreadPriorityIdle() {
    sched_param parameters{};
    parameters.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0) return {};
    // On Linux a nice value set through a thread id applies to that thread alone.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) != 0) return LastErrnoError();
    return {};
}

}  // namespace platform
