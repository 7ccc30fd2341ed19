/*
 * Builds the outline from GDI regions: the face as one rectangle, minus a temporary one-pixel
 * region for each corner.
 */
#include "ui/window_shape_win32.h"

#include "ui/window_layout.h"

HRGN RoundedWindowRegion(int width, int height) {
    const PixelRect face = WindowFace(width, height);
    if (face.IsEmpty()) return nullptr;
    HRGN region = ::CreateRectRgn(face.left, face.top, face.right, face.bottom);
    // Right and bottom lie outside the face, hence the - 1: at 556 x 382 they are 553 and 374, and
    // the last corner pixel is (552, 373).
    const POINT corners[] = {{face.left, face.top},
                             {face.right - 1, face.top},
                             {face.left, face.bottom - 1},
                             {face.right - 1, face.bottom - 1}};
    for (const POINT& corner : corners) {
        HRGN pixel = ::CreateRectRgn(corner.x, corner.y, corner.x + 1, corner.y + 1);
        ::CombineRgn(region, region, pixel, RGN_DIFF);
        ::DeleteObject(pixel);
    }
    return region;
}
