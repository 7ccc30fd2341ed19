#include "platform/win32/windows_api.h"

#include <cstdio>

#include "platform/trace.h"
#include "platform/win32/win32_text.h"


namespace platform {

void OutputDebugString(std::string_view text) {
    // A debugger or a trace viewer sees the line; whoever started the program
    // from a console sees it on standard error, as on Linux.
    ::OutputDebugStringW(Widen(text).c_str());
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace platform
