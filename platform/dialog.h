#pragma once
// The dialog base of the system's window toolkit: Qt's widgets on Linux, a Win32
// window on Windows. Both offer the same dialog roles.
#if defined(_WIN32)
#include "platform/dialog_win32.h"
#else
#include "platform/dialog_qt.h"
#endif
