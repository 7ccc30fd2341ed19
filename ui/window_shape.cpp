#include "ui/window_shape.h"

#include <QRect>

QRegion RoundedWindowRegion(int width, int height) {
    const QRect face(QPoint(4, 4), QPoint(width - 3 - 1, height - 8 - 1));
    if (face.isEmpty()) return QRegion();
    QRegion region(face);
    // A 2 x 2 ellipse rounds each corner by exactly its corner pixel.
    for (const QPoint& corner :
         {face.topLeft(), face.topRight(), face.bottomLeft(), face.bottomRight()}) {
        region -= QRegion(corner.x(), corner.y(), 1, 1);
    }
    return region;
}
