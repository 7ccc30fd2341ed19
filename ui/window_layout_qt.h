#pragma once
// The window's layout and font in Qt's terms. Window thread.
#include <QFont>
#include <QPoint>
#include <QRect>

#include "ui/window_layout.h"

inline QRect ToQRect(const PixelRect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// The rectangle with these edges; right and bottom lie just outside it.
inline QRect RectFromEdges(int left, int top, int right, int bottom) {
    return ToQRect(PixelRect{left, top, right, bottom});
}

inline QPoint ToQPoint(const PixelPoint& point) { return QPoint(point.x, point.y); }

// The window's font, by the Song face's names in the order they are tried.
QFont WindowFont();
