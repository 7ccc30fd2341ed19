#pragma once
// An alternate stack for signal handlers on the calling thread, so a fatal fault
// is still handled when the thread's own stack has overflowed.
#include <cstddef>

namespace crash {

class ScopedAlternateSignalStack {
public:
    // Installs a fresh alternate stack for the calling thread, unless it has one.
    ScopedAlternateSignalStack();
    // Removes and frees the stack it installed.
    ~ScopedAlternateSignalStack();
    ScopedAlternateSignalStack(const ScopedAlternateSignalStack&) = delete;
    ScopedAlternateSignalStack& operator=(const ScopedAlternateSignalStack&) = delete;

private:
    void* m_memory = nullptr;
    std::size_t m_size = 0;
};

}  // namespace crash
