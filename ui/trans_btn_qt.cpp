/*
 * Builds a button's faces ahead of painting, each a piece of the window background with a picture
 * laid over it, and then asks for a repaint.
 */
#include "ui/trans_btn_qt.h"

#include <QImage>
#include <QPainter>
#include <memory>

#include "ui/png_resource_qt.h"

CTransBtn::CTransBtn(QWidget* parent) : CxSkinButton(parent) {}

CTransBtn::~CTransBtn() = default;

int CTransBtn::SetPngSkin(const QImage& background, uint16_t normalId, uint16_t pressedId,
                          uint16_t hoverId, uint16_t disabledId, const QRect& rect) {
    // Cleared up front, so a picture that fails to load does not leave the face of an earlier
    // skin.
    m_bitmapNormal = QImage();
    m_bitmapPressed = QImage();
    m_bitmapHover = QImage();
    m_bitmapDisabled = QImage();
    m_focusMargin = 0;
    m_border = 0;

    const struct {
        uint16_t id;
        QImage* face;
    } faces[] = {{normalId, &m_bitmapNormal},
                 {pressedId, &m_bitmapPressed},
                 {hoverId, &m_bitmapHover},
                 {disabledId, &m_bitmapDisabled}};
    for (const auto& [id, face] : faces) {
        const std::unique_ptr<QImage> picture = LoadPngImage(id);
        if (!picture) continue;
        // Like a screen bitmap, the face has no alpha of its own: what lies
        // outside the background stays black.
        QImage composed(rect.size(), QImage::Format_RGB32);
        composed.fill(Qt::black);
        QPainter painter(&composed);
        // rect picks the source pixels, unscaled: at (20, 30) and 40 by 10 in size, it takes
        // columns 20 to 59 and rows 30 to 39.
        painter.drawImage(QPoint(0, 0), background, rect);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), rect.size()), *picture);
        // The painter must let go of the image before it is moved into the face.
        painter.end();
        *face = std::move(composed);
    }
    update();
    return 1;
}
