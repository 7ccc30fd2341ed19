/*
 * Paints a push button from its face pictures and turns mouse and focus events into the state that
 * picks the face. paintEvent packs down, enabled and focus into flags for DrawItem; the hover look
 * comes from m_hover. A left press sets m_buttonDown and grabs the mouse, and while both hold,
 * moves and paints alike set the down state by whether the cursor is over the button. Release or
 * loss of focus ends the hold, and the next move can start hovering again.
 */
#include "ui/skin_button_qt.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>

CxSkinButton::CxSkinButton(QWidget* parent)
    : QAbstractButton(parent), m_textColor(palette().color(QPalette::ButtonText)) {
    // Every move over the button matters for the hover look, not only drags.
    setMouseTracking(true);
    // Each face is opaque and covers the whole button: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CxSkinButton::~CxSkinButton() {
    if (HoldsCapture()) releaseMouse();
}

// Asks Qt instead of keeping a flag, so a grab that another widget has taken over counts as lost.
bool CxSkinButton::HoldsCapture() const { return QWidget::mouseGrabber() == this; }

// A widget lying on top at that point makes this false, even inside the button's rectangle.
bool CxSkinButton::IsUnder(const QPoint& globalPoint) const {
    return QApplication::widgetAt(globalPoint) == this;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
    unsigned state = 0;
    if (isDown()) state |= ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    if (hasFocus()) state |= ODS_FOCUS;
    QPainter painter(this);
    DrawItem(painter, rect(), state);
}

void CxSkinButton::DrawItem(QPainter& painter, const QRect& item, unsigned state) {
    // While held, the pushed look follows the cursor. A change schedules another
    // paint, which draws the new look.
    if (m_buttonDown && HoldsCapture()) {
        const bool over = IsUnder(QCursor::pos());
        if (over != isDown()) {
            // The flags in state were packed before this change, so drawing on would show the
            // outdated face.
            setDown(over);
            return;
        }
    }

    painter.setFont(QApplication::font(this));
    const QFontMetrics metrics = painter.fontMetrics();
    const QString caption = text();
    // The text width is an estimate, count times average width: 4 characters of 7 in a button 80
    // wide start at (80 - 28) / 2 = 26.
    const QPoint origin(
        (item.width() - static_cast<int>(caption.size()) * metrics.averageCharWidth()) / 2,
        (item.height() - metrics.height()) / 2);
    const QColor buttonFace = palette().color(QPalette::Button);

    if (state & ODS_DISABLED) {
        if (m_bitmapDisabled.isNull()) {
            painter.fillRect(item, buttonFace);
        } else {
            DrawStateBitmap(painter, m_bitmapDisabled, item);
        }
        if (m_border != 0) qDrawWinButton(&painter, item, palette(), false, nullptr);
        // A light copy one pixel down and right, under the grey one, gives the engraved look.
        DrawCaption(painter, item, origin + QPoint(1, 1), palette().color(QPalette::Light));
        DrawCaption(painter, item, origin,
                    palette().color(QPalette::Disabled, QPalette::ButtonText));
        // Disabled wins over pressed, and it gets no focus rectangle.
        return;
    }

    if (state & ODS_SELECTED) {
        if (m_bitmapPressed.isNull()) {
            painter.fillRect(item, buttonFace);
        } else {
            DrawStateBitmap(painter, m_bitmapPressed, item);
        }
        if (m_border != 0) qDrawWinButton(&painter, item, palette(), true, nullptr);
    } else {
        // A hover face alone, without a normal one, is never shown.
        if (m_bitmapNormal.isNull()) {
            painter.fillRect(item, buttonFace);
        } else if (m_hover && !m_bitmapHover.isNull()) {
            DrawStateBitmap(painter, m_bitmapHover, item);
        } else {
            DrawStateBitmap(painter, m_bitmapNormal, item);
        }
        if (m_border != 0) qDrawWinButton(&painter, item, palette(), false, nullptr);
    }

    QRect captionClip = item;
    // A margin of 3 turns an 80 x 24 button into a 74 x 18 frame, which also clips the caption.
    if ((state & ODS_FOCUS) && m_focusMargin > 0) {
        captionClip = item.adjusted(m_focusMargin, m_focusMargin, -m_focusMargin, -m_focusMargin);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = captionClip;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    DrawCaption(painter, captionClip, origin, m_textColor);
}

void CxSkinButton::DrawStateBitmap(QPainter& painter, const QImage& bitmap,
                                   const QRect& rect) const {
    if (bitmap.isNull()) return;
    painter.drawImage(rect.topLeft(), bitmap, QRect(0, 0, rect.width(), rect.height()));
}

void CxSkinButton::DrawCaption(QPainter& painter, const QRect& clip, const QPoint& origin,
                               const QColor& colour) const {
    const QString caption = text();
    if (caption.isEmpty()) return;
    painter.save();
    painter.setClipRect(clip);
    painter.setPen(colour);
    // drawText takes the baseline, so the ascent is added to the top edge.
    painter.drawText(origin + QPoint(0, painter.fontMetrics().ascent()), caption);
    painter.restore();
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Hovering ends with the press; disarming leave-tracking too keeps a leave event during
        // the hold from changing anything here.
        if (m_hover) {
            m_leaveTracking = false;
            m_hover = false;
        }
        m_buttonDown = true;
        // The grab brings moves and the release here even when the cursor has left the button.
        grabMouse();
    }
    QAbstractButton::mousePressEvent(event);
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the base handler runs: the grab is still held there, and a paint during the
    // click would otherwise set the button down again.
    m_buttonDown = false;
    // The click, if any, is reported before the capture goes, as the release
    // belongs to the press that took it.
    QAbstractButton::mouseReleaseEvent(event);
    if (HoldsCapture()) releaseMouse();
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_buttonDown && HoldsCapture()) {
        const bool over = IsUnder(event->globalPosition().toPoint());
        if (over != isDown()) {
            setDown(over);
            update();
        }
    } else if (!m_hover) {
        m_leaveTracking = true;
        m_hover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CxSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseDoubleClickEvent(event);
        return;
    }
    // A quick second click is a second press; there is no double-click action.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    mousePressEvent(&press);
    // The sender sees only the original event, so the press's verdict is copied back to it.
    event->setAccepted(press.isAccepted());
}

void CxSkinButton::leaveEvent(QEvent* event) {
    if (m_leaveTracking) {
        m_leaveTracking = false;
        m_hover = false;
        update();
    }
    QAbstractButton::leaveEvent(event);
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
    // Without this, a button that lost focus in mid-press would go on taking the mouse input.
    if (HoldsCapture()) {
        releaseMouse();
        m_buttonDown = false;
    }
    QAbstractButton::focusOutEvent(event);
}
