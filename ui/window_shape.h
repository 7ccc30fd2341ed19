#pragma once
// The outline of the caption-less update window. Window thread.
#include <QRegion>

// A rounded rectangle from (4, 4) to (width - 3, height - 8), right and bottom
// outside it, with 2 x 2 corner ellipses: each corner loses its outermost pixel.
QRegion RoundedWindowRegion(int width, int height);
