#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "crash/linux/signal_stack.h"

namespace crash {
namespace {

// Room for the kernel's signal frame (a few KiB with wide vector registers) and
// for the crash handler, which keeps its large buffers out of the stack.
constexpr std::size_t kUsableStackSize = 64 * 1024;

}  // namespace

ScopedAlternateSignalStack::ScopedAlternateSignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = kUsableStackSize + page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    // The lowest page stays inaccessible, so a handler that overflows this stack
    // faults instead of writing over whatever lies below it.
    if (mprotect(memory, page, PROT_NONE) != 0) {
        munmap(memory, size);
        return;
    }
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kUsableStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    m_memory = memory;
    m_size = size;
}

ScopedAlternateSignalStack::~ScopedAlternateSignalStack() {
    if (m_memory == nullptr) {
        return;
    }
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    munmap(m_memory, m_size);
}

}  // namespace crash
