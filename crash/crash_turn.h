#pragma once
// Which faulting thread runs the crash filter. Two threads that fault at once run
// it one after the other; the first ends the process, so the second never gets
// its turn. A fault inside the filter itself comes back on the thread that holds
// the turn, which must then end the process at once.
#include <cstdint>

namespace crash {

// Any thread, inside the crash handler; blocks while another thread holds the
// turn. False, without waiting, when `self` (the calling thread's id) holds it
// already.
bool TakeCrashTurn(uint32_t self);

// The thread holding the turn, when its filter handed the fault on.
void GiveUpCrashTurn();

}  // namespace crash
