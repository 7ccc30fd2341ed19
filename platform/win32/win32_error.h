#pragma once
// Windows reports failures as its own error numbers; this layer reports them as
// errno values in the generic category, as on Linux, so that callers compare them
// with std::errc on both systems. Any thread, non-blocking.
#include <cstdint>
#include <system_error>

namespace platform {

// The errno value closest to a Windows error number; numbers without one keep
// their own value in the system category, so no failure reads as success.
std::error_code Win32Error(uint32_t error);

// The same for GetLastError().
std::error_code LastWin32Error();

}  // namespace platform
