/*
 * Runs a dialog on a plain Win32 popup window with a modal loop of its own. The window's user data
 * points back at the object, which lets StaticWindowProc pass messages to WindowProc and from
 * there to OnOK and OnCancel. EndDialog stores the result, sets m_ended and destroys the window;
 * DoModal then leaves its loop and returns the result. These calls belong on the thread that
 * created the window.
 */
#include "platform/dialog_win32.h"

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"VeltrinDialog";

bool IsDialogKey(WPARAM key) { return key == VK_ESCAPE || key == VK_RETURN; }

void RegisterDialogClass(WNDPROC procedure) {
    // The static initialiser registers the class once per process, at the first dialog; a second
    // registration under the same name would fail.
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

CDialogEx::CDialogEx(HWND parent) : m_parent(parent) {}

CDialogEx::~CDialogEx() {
    if (m_hWnd) {
        // The object goes first: the window must not call into it any more.
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hWnd);
    }
}

bool CDialogEx::Create() {
    m_ended = false;
    if (!m_hWnd) {
        RegisterDialogClass(StaticWindowProc);
        // WS_EX_APPWINDOW puts a dialog without an owner on the taskbar. The last argument, this,
        // comes back in WM_NCCREATE and ties the window to the object.
        m_hWnd = ::CreateWindowExW(m_parent ? 0 : WS_EX_APPWINDOW, kClassName, L"", WS_POPUP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, m_parent, nullptr,
                                   ::GetModuleHandleW(nullptr), this);
        if (!m_hWnd) return false;
    }
    const bool initialised = OnInitDialog();
    // OnInitDialog may have ended the dialog, which leaves m_hWnd null, or may have shown the
    // window itself.
    if (m_hWnd && !::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return initialised;
}

void CDialogEx::DestroyWindow() {
    if (!m_hWnd) return;
    HWND window = m_hWnd;
    // Cleared before the calls below, so a nested DestroyWindow returns at once and
    // StaticWindowProc gives the window's last messages the default handling.
    m_hWnd = nullptr;
    ::ShowWindow(window, SW_HIDE);
    OnDestroy();
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

int CDialogEx::DoModal() {
    Create();
    MSG message;
    // m_ended is tested before waiting, so an end during OnInitDialog skips the loop. GetMessageW
    // returns 0 for WM_QUIT and -1 on error, and both stop the loop too.
    while (!m_ended && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Escape and Enter belong to the dialog even while one of its controls
        // has the keyboard focus, as in any dialog.
        if (message.message == WM_KEYDOWN && IsDialogKey(message.wParam) && m_hWnd &&
            (message.hwnd == m_hWnd || ::IsChild(m_hWnd, message.hwnd))) {
            WindowProc(message.message, message.wParam, message.lParam);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // Does nothing after EndDialog; it is for a loop that stopped without it.
    DestroyWindow();
    return m_result;
}

void CDialogEx::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    DestroyWindow();
    // Wakes the modal loop, which waits for a message to notice the end.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

void CDialogEx::Invalidate() {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The system's close command takes the cancel road; the window goes
            // only when the dialog ends.
            OnCancel();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                OnCancel();
                return 0;
            }
            if (wParam == VK_RETURN) {
                OnOK();
                return 0;
            }
            break;
        default:
            break;
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CDialogEx::StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // Stores the object pointer given to CreateWindowExW; until then the user data is null.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* dialog = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // While CreateWindowExW runs, m_hWnd is still null, so creation messages stop here and
    // WindowProc can rely on m_hWnd being this window.
    if (!dialog || dialog->m_hWnd != window) return ::DefWindowProcW(window, message, wParam, lParam);
    return dialog->WindowProc(message, wParam, lParam);
}

}  // namespace platform
