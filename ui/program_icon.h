#pragma once
// The program icon of the system's toolkit.
#if defined(_WIN32)
#include "ui/program_icon_win32.h"
#else
#include "ui/program_icon_qt.h"
#endif
