#pragma once
// Text crosses into Windows as UTF-16: the program's own text is UTF-8 and every
// Windows call takes its W form. Any thread, non-blocking.
#include <string>
#include <string_view>

namespace platform {

// Bytes that are not UTF-8 become U+FFFD rather than being dropped.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform
