/*
 * Wraps a native owner-drawn BUTTON window. Create makes the window and subclasses it, so
 * SubclassProc sees its messages first and OnMessage keeps the hover and held flags before passing
 * them on to the control. The pushed look is the control's own: DrawItem takes it from the item
 * state and adds the hover face from m_hover. m_hWnd goes back to null when the window is
 * destroyed from outside, which tells the destructor that nothing is left to destroy.
 */
#include "ui/skin_button_win32.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kSubclassId = 1;

}  // namespace

CxSkinButton::CxSkinButton() : m_textColor(::GetSysColor(COLOR_BTNTEXT)) {}

CxSkinButton::~CxSkinButton() {
    // The subclass goes first, so that the messages DestroyWindow sends no longer reach this
    // object.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
        ::DestroyWindow(m_hWnd);
    }
}

bool CxSkinButton::Create(HWND parent, int controlId, const PixelRect& rect) {
    m_hWnd = ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect.left,
                               rect.top, rect.Width(), rect.Height(), parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hWnd == nullptr) return false;
    ::SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    return true;
}

LRESULT CALLBACK CxSkinButton::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self) {
    // The last message a window gets, for example when its parent is destroyed: the subclass must
    // be off before the window is gone.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        reinterpret_cast<CxSkinButton*>(self)->m_hWnd = nullptr;
        // m_hWnd is null by now, so the parameter is used.
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    return reinterpret_cast<CxSkinButton*>(self)->OnMessage(message, wParam, lParam);
}

LRESULT CxSkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // Acts only on the first move of a hover. The leave request is spent once
            // WM_MOUSELEAVE arrives, so each new hover asks again.
            if (!m_buttonDown && !m_hover) {
                m_hover = true;
                TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, m_hWnd, 0};
                ::TrackMouseEvent(&leave);
                ::InvalidateRect(m_hWnd, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            m_hover = false;
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            break;
        case WM_LBUTTONDBLCLK:
            // A quick second click is a second press; there is no double-click action.
            message = WM_LBUTTONDOWN;
            // The control gets the rewritten message too, so it pushes itself in as on a first
            // click.
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            m_hover = false;
            m_buttonDown = true;
            break;
        case WM_LBUTTONUP:
        // Capture can also go without a button-up, as when another window takes it; the hold must
        // end then too.
        case WM_CAPTURECHANGED:
            m_buttonDown = false;
            break;
        case WM_ERASEBKGND:
            // Each face is opaque and covers the whole button.
            return 1;
        default:
            break;
    }
    return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
}

void CxSkinButton::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& rect = item.rcItem;
    HBRUSH buttonFace = ::GetSysColorBrush(COLOR_BTNFACE);
    const int captionX = rect.left;
    const int captionY = rect.top;

    // Disabled is tested first and returns, so it wins over pressed and draws no focus rectangle.
    if (item.itemState & ODS_DISABLED) {
        if (m_bitmapDisabled.IsNull())
            ::FillRect(dc, &rect, buttonFace);
        else
            DrawStateBitmap(dc, m_bitmapDisabled, rect);
        if (m_border != 0) {
            RECT edge = rect;
            ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        }
        DrawCaption(dc, rect, captionX + 1, captionY + 1, ::GetSysColor(COLOR_3DHILIGHT));
        DrawCaption(dc, rect, captionX, captionY, ::GetSysColor(COLOR_GRAYTEXT));
        return;
    }

    if (item.itemState & ODS_SELECTED) {
        if (m_bitmapPressed.IsNull())
            ::FillRect(dc, &rect, buttonFace);
        else
            DrawStateBitmap(dc, m_bitmapPressed, rect);
    } else if (m_bitmapNormal.IsNull()) {
        // A hover face alone, without a normal one, is never shown.
        ::FillRect(dc, &rect, buttonFace);
    } else if (m_hover && !m_bitmapHover.IsNull()) {
        DrawStateBitmap(dc, m_bitmapHover, rect);
    } else {
        DrawStateBitmap(dc, m_bitmapNormal, rect);
    }
    if (m_border != 0) {
        RECT edge = rect;
        ::DrawEdge(dc, &edge, (item.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }

    RECT captionClip = rect;
    if ((item.itemState & ODS_FOCUS) && m_focusMargin > 0) {
        ::InflateRect(&captionClip, -m_focusMargin, -m_focusMargin);
        ::DrawFocusRect(dc, &captionClip);
    }
    DrawCaption(dc, captionClip, captionX, captionY, m_textColor);
}

// A plain copy: alpha is ignored and nothing is scaled, unlike CImage::Draw.
void CxSkinButton::DrawStateBitmap(HDC dc, const CImage& bitmap, const RECT& rect) const {
    if (bitmap.IsNull()) return;
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             bitmap.GetDC(), 0, 0, SRCCOPY);
}

// The caption centred in the button; the buttons here have none.
void CxSkinButton::DrawCaption(HDC dc, const RECT& clip, int x, int y, COLORREF colour) const {
    wchar_t caption[128];
    // At most 127 characters and the terminator fit; a longer caption is cut.
    const int length = ::GetWindowTextW(m_hWnd, caption, 128);
    if (length <= 0) return;
    // The box moves by the distance from clip's corner: the light copy of a disabled caption, at
    // left + 1 and top + 1, lands one pixel down and right.
    RECT box = clip;
    ::OffsetRect(&box, x - clip.left, y - clip.top);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, caption, length, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
