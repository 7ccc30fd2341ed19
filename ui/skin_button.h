#pragma once
// A push button painted from up to four face pictures (normal, pressed, hover,
// disabled). It tracks hovering and keeps the pressed look in step with the cursor
// while the left mouse button is held.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <cstdint>

class CxSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CxSkinButton(QWidget* parent = nullptr);
    ~CxSkinButton() override;

    bool IsHover() const { return m_hover; }
    bool IsButtonDown() const { return m_buttonDown; }

protected:
    // Draw-item state flags.
    static constexpr unsigned ODS_SELECTED = 0x1;
    static constexpr unsigned ODS_DISABLED = 0x4;
    static constexpr unsigned ODS_FOCUS = 0x10;

    virtual void DrawItem(QPainter& painter, const QRect& item, unsigned state);
    void DrawStateBitmap(QPainter& painter, const QPixmap& bitmap, const QRect& rect) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

    bool m_hover = false;
    bool m_buttonDown = false;
    QPixmap m_bitmapNormal;
    QPixmap m_bitmapPressed;
    QPixmap m_bitmapDisabled;
    QPixmap m_bitmapFifth;
    QPixmap m_bitmapHover;
    int16_t m_focusMargin = 0;
    QColor m_textColor;
    int32_t m_border = 0;
    int16_t m_drawingMode = 1;
};
