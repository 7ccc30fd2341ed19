#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since the machine started, kept as 32 bits so it wraps like the
// counter that names set-aside files and seeds the crash dump's random field.
uint32_t GetTickCount();

}  // namespace platform
