/*
 * Builds a button's faces with GDI, each a copy of the background under the button with its
 * picture stretched to the button's size.
 */
#include "ui/trans_btn_win32.h"

#include "ui/png_resource.h"

CTransBtn::CTransBtn() = default;

CTransBtn::~CTransBtn() = default;

int CTransBtn::SetPngSkin(const CImage& background, uint16_t normalId, uint16_t pressedId,
                          uint16_t hoverId, uint16_t disabledId, const PixelRect& rect) {
    m_focusMargin = 0;
    m_border = 0;
    const struct {
        uint16_t id;
        CImage* face;
    } faces[] = {{normalId, &m_bitmapNormal},
                 {pressedId, &m_bitmapPressed},
                 {hoverId, &m_bitmapHover},
                 {disabledId, &m_bitmapDisabled}};
    for (const auto& [id, face] : faces) {
        // Emptied before loading, so a picture that fails to load does not leave the face of an
        // earlier skin.
        face->Destroy();
        CImage picture;
        if (!LoadPngResource(&picture, id) || picture.IsNull()) continue;
        // Like a screen bitmap, the face has no alpha of its own: what lies
        // outside the background stays black.
        if (!face->Create(rect.Width(), rect.Height(), false)) continue;
        // The copy starts at the button's corner: with rect.left 20 and rect.top 30, background
        // pixel (20, 30) lands on the face's (0, 0).
        if (!background.IsNull()) {
            ::BitBlt(face->GetDC(), 0, 0, rect.Width(), rect.Height(), background.GetDC(),
                     rect.left, rect.top, SRCCOPY);
        }
        picture.Draw(face->GetDC(), 0, 0, rect.Width(), rect.Height());
    }
    // Skinning may come before Create, when there is no window to repaint yet.
    if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 1;
}
