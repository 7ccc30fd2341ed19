#pragma once
// A skinned button whose four faces are PNG pictures drawn over the window
// background under the button, so it looks transparent on the skinned window.
// Window thread only.
#include <cstdint>

#include "ui/image_win32.h"
#include "ui/skin_button_win32.h"
#include "ui/window_layout.h"

class CTransBtn : public CxSkinButton {
public:
    CTransBtn();
    ~CTransBtn() override;

    // background: the window's picture as it lies behind the buttons; rect: the
    // button's rectangle in it. Each face is the background under rect with its
    // picture drawn over it; a picture that cannot be loaded leaves its face
    // empty. A later change of the background does not reach the faces. Returns 1.
    int SetPngSkin(const CImage& background, uint16_t normalId, uint16_t pressedId,
                   uint16_t hoverId, uint16_t disabledId, const PixelRect& rect);
};
