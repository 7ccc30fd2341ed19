// The update window's face on Win32: layout at initialisation, painting,
// dragging, the buttons' and the tray icon's messages, and the window's ways of
// going and coming back.
#include <new>

#include "platform/trace.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "resources/strings.h"
#include "ui/png_resource.h"
#include "ui/program_icon_win32.h"
#include "ui/veltrin_dlg.h"
#include "ui/window_canvas.h"
#include "ui/window_shape_win32.h"

namespace {

void CentreOnScreen(HWND window) {
    RECT frame{};
    RECT work{};
    if (!::GetWindowRect(window, &frame) || !::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Clicks and double clicks, and the keyboard's choice of the icon, activate it;
// the right button and plain moves do not.
bool IsActivation(UINT mouseMessage) {
    return mouseMessage == WM_LBUTTONUP || mouseMessage == WM_LBUTTONDBLCLK ||
           mouseMessage == NIN_SELECT || mouseMessage == NIN_KEYSELECT;
}

const ButtonLayout* LayoutOfControl(int controlId) {
    for (const ButtonLayout& layout : kButtonLayouts) {
        if (layout.controlId == controlId) return &layout;
    }
    return nullptr;
}

}  // namespace

bool CVeltrinDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(LoadSmallProgramIcon()));
    m_trayIcon.SetOwner(m_hWnd, CSystemTrayIcon::kIconId, CSystemTrayIcon::kCallbackMessage,
                        [this](UINT mouseMessage) -> LRESULT {
                            if (IsActivation(mouseMessage)) OnTrayActivated();
                            return 1;
                        });
    m_trayIcon.ShowTrayIcon(m_hIcon);
    // Without a caption the title shows on the taskbar and in the window switcher.
    ::SetWindowTextW(m_hWnd, platform::Widen(kWindowTitle).c_str());

    LoadPngResource(&m_imgBackground, kBackgroundPicture);
    LoadPngResource(&m_imgBarBack, kBarBackPicture);
    LoadPngResource(&m_imgBarFill, kBarFillPicture);
    const int width = m_imgBackground.IsNull() ? kNominalWidth : m_imgBackground.GetWidth();
    const int height = m_imgBackground.IsNull() ? kNominalHeight : m_imgBackground.GetHeight();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowRgn(m_hWnd, RoundedWindowRegion(width, height), FALSE);
    platform::OutputDebugString("sTART\n");

    if (!m_imgCanvas.Create(width, height)) throw std::bad_alloc();
    if (!m_imgBackground.IsNull()) m_imgBackground.Draw(m_imgCanvas.GetDC(), 0, 0, width, height);
    // The buttons copy their backgrounds from the canvas, so they are skinned
    // while it holds nothing but the background picture.
    for (const ButtonLayout& layout : kButtonLayouts) {
        CTransBtn& button = Button(layout.role);
        if (button.GetSafeHwnd() == nullptr) button.Create(m_hWnd, layout.controlId, layout.rect);
        button.SetPngSkin(m_imgCanvas, layout.normal, layout.pressed, layout.hover, layout.disabled,
                          layout.rect);
    }
    platform::OutputDebugString("End\n");

    m_run.Start();
    // Another updater had the folder: this one is over before it was shown.
    if (m_run.State() == RunState::Ended) return true;

    CentreOnScreen(m_hWnd);
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    return true;
}

LRESULT CVeltrinDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintWindow();
            return 0;
        case WM_ERASEBKGND:
            // All drawing happens in painting, over a canvas that covers the window.
            return 1;
        case WM_NCHITTEST: {
            // Presses high on the window's body move it, as its caption would.
            const LRESULT hit = CDialogEx::WindowProc(message, wParam, lParam);
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::ScreenToClient(m_hWnd, &point);
            if (hit == HTCLIENT && !::IsZoomed(m_hWnd) && point.y < kDragZoneBottom)
                return HTCAPTION;
            return hit;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (const ButtonLayout* layout = LayoutOfControl(static_cast<int>(item->CtlID))) {
                Button(layout->role).DrawItem(*item);
                return TRUE;
            }
            break;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (const ButtonLayout* layout = LayoutOfControl(LOWORD(wParam))) {
                    OnButton(layout->role);
                    return 0;
                }
            }
            break;
        case WM_TIMER:
            RunDueCall(wParam);
            return 0;
        default:
            if (message == m_trayIcon.CallbackMessage() && wParam == m_trayIcon.IconId())
                return m_trayIcon.Notify(LOWORD(lParam));
            break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void CVeltrinDlg::PaintWindow() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    const ProgressView view = m_run.Progress();
    // Before initialisation there is no canvas and nothing to show.
    if (dc != nullptr &&
        ComposeCanvas(m_imgCanvas, {&m_imgBackground, &m_imgBarBack, &m_imgBarFill}, view)) {
        ::GdiFlush();
        ::BitBlt(dc, 0, 0, m_imgCanvas.GetWidth(), m_imgCanvas.GetHeight(), m_imgCanvas.GetDC(), 0,
                 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &paint);
}

// The icon goes with the window, not later with the object, which may wait for
// its download workers.
void CVeltrinDlg::OnDestroy() {
    m_trayIcon.RemoveTrayIcon();
    m_dueCalls.clear();
}

// In front of the others, without staying above them for good, and without
// moving or sizing it.
void CVeltrinDlg::BringBack() {
    if (m_hWnd == nullptr) return;
    constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace);
    ::SetForegroundWindow(m_hWnd);
}

void CVeltrinDlg::HideWindow() {
    if (m_hWnd != nullptr) ::ShowWindow(m_hWnd, SW_HIDE);
}

void CVeltrinDlg::MinimizeWindow() {
    if (m_hWnd != nullptr) ::ShowWindow(m_hWnd, SW_MINIMIZE);
}

// The taskbar button flashes until the window comes to the front.
void CVeltrinDlg::RequestAttention() {
    if (m_hWnd == nullptr) return;
    FLASHWINFO flash{sizeof flash, m_hWnd, FLASHW_TRAY | FLASHW_TIMERNOFG, 25, 666};
    ::FlashWindowEx(&flash);
}

// The window's timers carry the calls: a call still due when the window goes is
// dropped with it, and with the run it would have reached.
void CVeltrinDlg::CallAfter(std::chrono::milliseconds delay, std::function<void()> call) {
    if (m_hWnd == nullptr) return;
    const UINT_PTR id = m_nextTimerId++;
    m_dueCalls.emplace(id, std::move(call));
    ::SetTimer(m_hWnd, id, static_cast<UINT>(delay.count()), nullptr);
}

void CVeltrinDlg::RunDueCall(UINT_PTR timerId) {
    ::KillTimer(m_hWnd, timerId);
    const auto due = m_dueCalls.find(timerId);
    if (due == m_dueCalls.end()) return;
    std::function<void()> call = std::move(due->second);
    m_dueCalls.erase(due);
    call();
}
