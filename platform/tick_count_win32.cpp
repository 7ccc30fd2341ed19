/*
 * Forwards to Windows' own counter; without the leading :: the function would call itself.
 */
#include "platform/win32/windows_api.h"

#include "platform/tick_count.h"

namespace platform {

uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace platform
