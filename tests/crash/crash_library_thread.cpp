// A library that starts a thread of its own with plain pthread_create, as Qt and
// libcurl start theirs, and has that thread fault.
#include <pthread.h>

#include "tests/crash/crash_faults.h"

namespace {

void* FaultAsTold(void* kind) {
    static_cast<const probe::FaultKind*>(kind)->fault();
    return nullptr;
}

}  // namespace

// Returns only when the thread could not start (1) or ended without faulting (2).
extern "C" int FaultOnOwnThread(const probe::FaultKind* kind) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, FaultAsTold, const_cast<probe::FaultKind*>(kind)) != 0) {
        return 1;
    }
    pthread_join(thread, nullptr);
    return 2;
}
