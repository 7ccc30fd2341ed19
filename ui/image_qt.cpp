/*
 * Backs the picture with a QImage: Create allocates a cleared one, and Draw paints it through the
 * caller's painter, leaving that painter's composition mode as it was.
 */
#include "ui/image_qt.h"

#include <QPainter>

bool CImage::Create(int width, int height) {
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) return false;
    // QImage does not initialise new pixels, so without the fill they would hold arbitrary data.
    m_image.fill(Qt::transparent);
    return true;
}

bool CImage::Draw(QPainter& painter, int x, int y, int width, int height) const {
    if (m_image.isNull() || !painter.isActive()) return false;
    const QRect target(x, y, width, height);
    // A picture without alpha replaces what lies under it, like a plain copy.
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(m_image.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                         : QPainter::CompositionMode_Source);
    painter.drawImage(target, m_image);
    painter.setCompositionMode(previous);
    return true;
}
