/*
 * Registers one icon with the shell, which knows it by its window and id together. SetOwner has to
 * come before ShowTrayIcon, since the records sent to the shell take their window, id and message
 * number from it. A mouse message handed to Notify goes on to the callback.
 */
#include "ui/system_tray_icon_win32.h"

#include <cwchar>
#include <iterator>

#include "platform/win32/win32_text.h"
#include "resources/strings.h"

CSystemTrayIcon::CSystemTrayIcon() = default;

CSystemTrayIcon::~CSystemTrayIcon() { RemoveTrayIcon(); }

void CSystemTrayIcon::SetOwner(HWND owner, UINT id, UINT callbackMessage, Callback callback) {
    m_owner = owner;
    m_iconId = id;
    m_callbackMessage = callbackMessage;
    m_callback = std::move(callback);
}

NOTIFYICONDATAW CSystemTrayIcon::Record(HICON icon) const {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = m_owner;
    record.uID = m_iconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = m_callbackMessage;
    record.hIcon = icon;
    // The tip is cut to the record's room, terminator included.
    const std::wstring tip = platform::Widen(kWindowTitle);
    // wcsncpy adds no terminator when the text fills the count, so the last unit is left to the
    // zero from the record's initialisation.
    wcsncpy(record.szTip, tip.c_str(), std::size(record.szTip) - 1);
    return record;
}

bool CSystemTrayIcon::ShowTrayIcon(HICON icon) {
    m_icon = icon;
    NOTIFYICONDATAW record = Record(icon);
    if (!m_added) {
        m_added = true;
        m_shown = ::Shell_NotifyIconW(NIM_ADD, &record) != FALSE;
    } else {
        ::Shell_NotifyIconW(NIM_MODIFY, &record);
    }
    return true;
}

void CSystemTrayIcon::RemoveTrayIcon() {
    if (!m_added) return;
    m_added = false;
    m_shown = false;
    NOTIFYICONDATAW record = Record(m_icon);
    // The shell finds the icon to delete by window and id, so no other field is marked valid.
    record.uFlags = 0;
    ::Shell_NotifyIconW(NIM_DELETE, &record);
}

LRESULT CSystemTrayIcon::Notify(UINT mouseMessage) {
    return m_callback ? m_callback(mouseMessage) : 0;
}
