#pragma once
// The update window's icon in the notification area.
#include <QIcon>
#include <memory>

class QSystemTrayIcon;
class QWidget;

class CSystemTrayIcon {
public:
    static constexpr int kCallbackMessage = 1124;
    static constexpr int kIconId = 100;

    CSystemTrayIcon();
    virtual ~CSystemTrayIcon();

    // Binds the icon to its window; the window's double-click handler runs when
    // the user double-clicks the icon.
    void SetOwner(QWidget* owner, int id, int callbackMessage);
    // Adds the icon on the first call, updates it on later calls. Returns true.
    bool ShowTrayIcon(const QIcon& icon);
    // Removes the icon if it was added.
    void RemoveTrayIcon();
    bool IsAdded() const { return m_added; }

private:
    int m_callbackMessage = kCallbackMessage;
    QWidget* m_owner = nullptr;
    QIcon m_icon;
    int m_iconId = 0;
    bool m_added = false;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
