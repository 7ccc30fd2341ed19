#pragma once
// What a record of a run says about where it ran: the system and the process.
// Any thread; each call asks the system and returns at once.
#include <cstdint>
#include <string>

namespace platform {

// The system's name, release and machine, as support would ask for them: on
// Linux the distribution's name and the kernel's release, on Windows its
// version and build, and wine's version when wine runs it.
std::string SystemDescription();

// The running process's id, as the system's own tools show it.
uint32_t ProcessId();

}  // namespace platform
