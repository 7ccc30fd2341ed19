#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <new>

#include "crash/linux/signal_stack.h"
#include "crash/linux/thread_creation.h"

namespace crash {
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<CreateFunction> g_create{nullptr};

// The next definition after ours in the lookup order: the C library's, or a
// sanitizer's wrapper of it.
CreateFunction NextCreate() {
    CreateFunction create = g_create.load(std::memory_order_acquire);
    if (create == nullptr) {
        create = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
        g_create.store(create, std::memory_order_release);
    }
    return create;
}

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

// Not noexcept: pthread_exit and cancellation unwind through this frame, and the
// unwinding is what frees the stack of a thread that ends that way.
void* RunWithSignalStack(void* record) {
    const ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    ScopedAlternateSignalStack signalStack;
    return start.routine(start.argument);
}

}  // namespace

void PrepareThreadCreation() { NextCreate(); }

}  // namespace crash

// Takes the place of the C library's definition for the whole process;
// platform/CMakeLists.txt exports it from every executable that links it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
    const crash::CreateFunction create = crash::NextCreate();
    if (create == nullptr) {
        return EAGAIN;
    }
    auto* start = new (std::nothrow) crash::ThreadStart{routine, argument};
    if (start == nullptr) {
        return EAGAIN;
    }
    const int result = create(thread, attributes, crash::RunWithSignalStack, start);
    if (result != 0) {
        delete start;
    }
    return result;
}
