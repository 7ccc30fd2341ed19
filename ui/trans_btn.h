#pragma once
// The update window's picture buttons, on the system's toolkit.
#if defined(_WIN32)
#include "ui/trans_btn_win32.h"
#else
#include "ui/trans_btn_qt.h"
#endif
