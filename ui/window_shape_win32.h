#pragma once
// The outline of the caption-less update window as a Win32 region. Window thread.
#include "platform/win32/windows_api.h"

// The window's face (see WindowFace) with each corner pixel cut off. The caller
// owns the region (SetWindowRgn takes it over). Null when the face is empty.
HRGN RoundedWindowRegion(int width, int height);
