#pragma once
// The update window's icon in the notification area: Qt's tray icon on Linux, the shell's notification icon on Windows.
#if defined(_WIN32)
#include "ui/system_tray_icon_win32.h"
#else
#include "ui/system_tray_icon_qt.h"
#endif
