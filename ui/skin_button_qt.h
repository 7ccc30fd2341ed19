#pragma once
// A push button painted from up to four face pictures (normal, pressed, hover,
// disabled). It tracks hovering and keeps the pressed look in step with the cursor
// while the left mouse button is held. Window thread only.
//
// The button mechanics map onto Qt as follows: the pushed state is
// QAbstractButton's down state, the capture is an explicit mouse grab taken on
// press, and leave-tracking is an armed flag that the widget's leave event answers.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <cstdint>

class CxSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CxSkinButton(QWidget* parent = nullptr);
    ~CxSkinButton() override;

    bool IsHover() const { return m_hover; }
    bool IsButtonDown() const { return m_buttonDown; }
    // Whether the button holds the mouse capture.
    bool HoldsCapture() const;

protected:
    // Draw-item state flags.
    static constexpr unsigned ODS_SELECTED = 0x1;
    static constexpr unsigned ODS_DISABLED = 0x4;
    static constexpr unsigned ODS_FOCUS = 0x10;

    // Paints the face for state into item, the button's rectangle at (0, 0).
    virtual void DrawItem(QPainter& painter, const QRect& item, unsigned state);
    // Copies bitmap unscaled to rect's corner; an empty bitmap draws nothing.
    void DrawStateBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_hover = false;
    bool m_buttonDown = false;
    QImage m_bitmapNormal;
    QImage m_bitmapPressed;
    QImage m_bitmapDisabled;
    QImage m_bitmapHover;
    // Inset of the focus rectangle; 0 or less draws none.
    int16_t m_focusMargin = 0;
    QColor m_textColor;
    // Nonzero draws a 3-D edge around the face. Every button here is skinned
    // before it shows, which sets it to 0; it starts at 0 as well.
    int32_t m_border = 0;

private:
    void DrawCaption(QPainter& painter, const QRect& clip, const QPoint& origin,
                     const QColor& colour) const;
    // Whether the window under the global point is this button.
    bool IsUnder(const QPoint& globalPoint) const;

    // Leave-tracking is armed: the next leave event clears the hover look.
    bool m_leaveTracking = false;
};
