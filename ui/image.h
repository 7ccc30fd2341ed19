#pragma once
// A 32-bit picture of the system's toolkit: a QImage on Linux, a DIB section on Windows.
#if defined(_WIN32)
#include "ui/image_win32.h"
#else
#include "ui/image_qt.h"
#endif
