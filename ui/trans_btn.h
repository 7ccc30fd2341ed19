#pragma once
// A skinned button whose four faces are PNG pictures drawn over the window
// background under the button, so it looks transparent on the skinned window.
#include <QRect>
#include <cstdint>

#include "ui/skin_button.h"

class QImage;

class CTransBtn : public CxSkinButton {
    Q_OBJECT
public:
    explicit CTransBtn(QWidget* parent = nullptr);
    ~CTransBtn() override;

    // background: the window's picture as it lies behind the buttons; rect: the
    // button's rectangle in it (left, top, right, bottom). Returns 1.
    int SetPngSkin(const QImage& background, uint16_t normalId, uint16_t pressedId,
                   uint16_t hoverId, uint16_t disabledId, const QRect& rect);
};
