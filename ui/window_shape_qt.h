#pragma once
// The outline of the caption-less update window as a Qt region. Window thread.
#include <QRegion>

// The window's face (see WindowFace) with each corner pixel cut off.
QRegion RoundedWindowRegion(int width, int height);
