#pragma once
// A skinned push button of the system's toolkit: a Qt widget on Linux, an owner-drawn Win32 button on Windows.
#if defined(_WIN32)
#include "ui/skin_button_win32.h"
#else
#include "ui/skin_button_qt.h"
#endif
