#pragma once
// The thread that owns the program's windows and runs their event loop: the
// process's main thread. Workers reach it only by queueing calls to it.
#include <chrono>
#include <functional>

namespace platform {

// Any thread, non-blocking. Queues call to run on the window thread's event loop,
// after everything queued before it, in nested loops (a message box) as well.
void PostToWindowThread(std::function<void()> call);

// True when the caller runs on the thread that owns the program's windows.
bool OnWindowThread();

// Window thread. Runs the event loop until done() holds or bound has passed, and
// returns done(): for callers that must wait for the window's own work.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

}  // namespace platform
