#pragma once
// Trace lines for whoever watches the program: one line each on standard error.
#include <string_view>

namespace platform {

// Any thread. Writes the text as it stands (callers end it with "\n").
void OutputDebugString(std::string_view text);

}  // namespace platform
