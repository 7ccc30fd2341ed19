#pragma once
// The update window's icon in the notification area, through the shell's
// notification icons. Window thread only.
#include "platform/win32/windows_api.h"
// windows.h first: the shell's header needs its types.
#include <shellapi.h>

#include <functional>
#include <string>

class CSystemTrayIcon {
public:
    static constexpr UINT kCallbackMessage = 1124;
    static constexpr UINT kIconId = 100;

    // Runs for every mouse event on the icon (the mouse message, such as
    // WM_LBUTTONDBLCLK); the result is the message's result.
    using Callback = std::function<LRESULT(UINT mouseMessage)>;

    CSystemTrayIcon();
    virtual ~CSystemTrayIcon();
    CSystemTrayIcon(const CSystemTrayIcon&) = delete;
    CSystemTrayIcon& operator=(const CSystemTrayIcon&) = delete;

    // Binds the icon to its window, which receives callbackMessage for the icon's
    // mouse events and hands them to Notify.
    void SetOwner(HWND owner, UINT id, UINT callbackMessage, Callback callback);
    // Adds the icon with its tip on the first call, updates it on later calls.
    // Returns true.
    bool ShowTrayIcon(HICON icon);
    // Removes the icon if it was added.
    void RemoveTrayIcon();
    // Hands a mouse event on the icon to the owner's handler; 0 without one.
    LRESULT Notify(UINT mouseMessage);

    bool IsAdded() const { return m_added; }
    // Whether the shell took the icon: without a notification area, a hidden
    // window could never be brought back.
    bool IsTrayAvailable() const { return m_shown; }
    UINT IconId() const { return m_iconId; }
    UINT CallbackMessage() const { return m_callbackMessage; }

private:
    NOTIFYICONDATAW Record(HICON icon) const;

    UINT m_callbackMessage = kCallbackMessage;
    HWND m_owner = nullptr;
    HICON m_icon = nullptr;
    UINT m_iconId = 0;
    bool m_added = false;
    bool m_shown = false;
    Callback m_callback;
};
