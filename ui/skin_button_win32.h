#pragma once
// A push button painted from up to four face pictures (normal, pressed, hover,
// disabled): an owner-drawn Win32 button whose window this class subclasses to
// track hovering. Windows' button keeps the pushed state and the mouse capture
// itself, pushed only while the held cursor is over it. Window thread only.
#include <cstdint>

#include "platform/win32/windows_api.h"
#include "ui/image_win32.h"
#include "ui/window_layout.h"

class CxSkinButton {
public:
    CxSkinButton();
    virtual ~CxSkinButton();
    CxSkinButton(const CxSkinButton&) = delete;
    CxSkinButton& operator=(const CxSkinButton&) = delete;

    // Makes the button's window, child controlId of parent at rect; its owner then
    // hands it its WM_DRAWITEM. False when the window cannot be made.
    bool Create(HWND parent, int controlId, const PixelRect& rect);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The owner's WM_DRAWITEM for this button.
    void DrawItem(const DRAWITEMSTRUCT& item);

    bool IsHover() const { return m_hover; }
    bool IsButtonDown() const { return m_buttonDown; }

protected:
    // Copies bitmap unscaled to rect's corner; an empty bitmap draws nothing.
    void DrawStateBitmap(HDC dc, const CImage& bitmap, const RECT& rect) const;

    bool m_hover = false;
    bool m_buttonDown = false;
    CImage m_bitmapNormal;
    CImage m_bitmapPressed;
    CImage m_bitmapDisabled;
    CImage m_bitmapHover;
    // Inset of the focus rectangle; 0 or less draws none.
    int16_t m_focusMargin = 0;
    COLORREF m_textColor;
    // Nonzero draws a 3-D edge around the face. Every button here is skinned
    // before it shows, which sets it to 0; it starts at 0 as well.
    int32_t m_border = 0;
    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawCaption(HDC dc, const RECT& clip, int x, int y, COLORREF colour) const;
};
