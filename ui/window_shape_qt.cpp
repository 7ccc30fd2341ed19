/*
 * Subtracts four single-pixel regions from the window's face; an empty face, as at a width of 7,
 * gives an empty region.
 */
#include "ui/window_shape_qt.h"

#include <QRect>

#include "ui/window_layout_qt.h"

QRegion RoundedWindowRegion(int width, int height) {
    const QRect face = ToQRect(WindowFace(width, height));
    if (face.isEmpty()) return QRegion();
    QRegion region(face);
    // QRect's corner points are the last pixels inside it, so none needs a 1 taken off.
    for (const QPoint& corner :
         {face.topLeft(), face.topRight(), face.bottomLeft(), face.bottomRight()}) {
        region -= QRegion(corner.x(), corner.y(), 1, 1);
    }
    return region;
}
