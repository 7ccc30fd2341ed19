#include "platform/win32/windows_api.h"

#include <memory>

#include "platform/window_thread.h"

namespace platform {
namespace {

// Posted calls travel as messages to a message-only window of the window thread:
// unlike thread messages, window messages are also served by nested loops (a
// message box) and are never lost in them.
constexpr UINT kRunCall = WM_APP + 1;

LRESULT CALLBACK CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCall) {
        std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
        (*call)();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class CallWindow {
public:
    // Made during the program's start-up, on its main thread, which is thereby
    // the window thread.
    CallWindow() : m_thread(::GetCurrentThreadId()) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = CallWindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VeltrinWindowThreadCalls";
        ::RegisterClassExW(&windowClass);
        m_window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, windowClass.hInstance, nullptr);
    }

    HWND Window() const { return m_window; }
    DWORD Thread() const { return m_thread; }

private:
    DWORD m_thread;
    HWND m_window = nullptr;
};

const CallWindow g_callWindow;

}  // namespace

void PostToWindowThread(std::function<void()> call) {
    auto queued = std::make_unique<std::function<void()>>(std::move(call));
    if (::PostMessageW(g_callWindow.Window(), kRunCall, 0, reinterpret_cast<LPARAM>(queued.get())))
        queued.release();
}

bool OnWindowThread() { return ::GetCurrentThreadId() == g_callWindow.Thread(); }

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(bound.count());
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return done();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10));
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    return true;
}

}  // namespace platform
