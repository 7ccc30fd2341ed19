#pragma once
// Wide text in the system's multibyte code page: the thread's ANSI code page on
// Windows, the locale's multibyte encoding elsewhere.
#include <string>

namespace platform {

// Any thread. The text up to its first zero unit. A unit the code page has no
// form for becomes its default character ('?' where the locale has none).
std::string ToThreadAnsiCodePage(const char16_t* text);

}  // namespace platform
