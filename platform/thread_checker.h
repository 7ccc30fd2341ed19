#pragma once
// Remembers the thread that made an object, so each of the object's entry points
// can assert that it runs there. Non-blocking, any thread.
#include <thread>

namespace platform {

class ThreadChecker {
public:
    bool CalledOnValidThread() const { return std::this_thread::get_id() == m_owner; }

private:
    std::thread::id m_owner = std::this_thread::get_id();
};

}  // namespace platform
