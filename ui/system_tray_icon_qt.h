#pragma once
// The update window's icon in the notification area. Window thread only.
#include <QIcon>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QWidget;

class CSystemTrayIcon {
public:
    static constexpr int kCallbackMessage = 1124;
    static constexpr int kIconId = 100;
    // The tip holds at most this many UTF-16 units.
    static constexpr int kMaxTipUnits = 127;

    // Runs for every mouse event on the icon; the result is the message's result.
    using Callback = std::function<int(QSystemTrayIcon::ActivationReason)>;

    CSystemTrayIcon();
    virtual ~CSystemTrayIcon();
    CSystemTrayIcon(const CSystemTrayIcon&) = delete;
    CSystemTrayIcon& operator=(const CSystemTrayIcon&) = delete;

    // Binds the icon to its window and to the window's handler of its mouse events.
    void SetOwner(QWidget* owner, int id, int callbackMessage, Callback callback);
    // Adds the icon with its tip on the first call, updates it on later calls.
    // Returns true.
    bool ShowTrayIcon(const QIcon& icon);
    // Removes the icon if it was added.
    void RemoveTrayIcon();
    // Hands a mouse event on the icon to the owner's handler; 0 without one.
    int Notify(QSystemTrayIcon::ActivationReason reason);

    bool IsAdded() const { return m_added; }
    // Whether the desktop shows tray icons at all (stock GNOME and a bare X
    // server do not).
    bool IsTrayAvailable() const;
    int IconId() const { return m_iconId; }
    QString ToolTip() const;

private:
    int m_callbackMessage = kCallbackMessage;
    QWidget* m_owner = nullptr;
    QIcon m_icon;
    int m_iconId = 0;
    bool m_added = false;
    Callback m_callback;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
