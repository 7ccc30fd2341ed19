/*
 * Puts one tray icon on the desktop and passes its activations to a callback. The tray object is
 * made by the first show, reused by later ones and destroyed on removal, after which another show
 * makes a new one. An activation goes from Qt's signal through Notify to the callback bound by
 * SetOwner.
 */
#include "ui/system_tray_icon_qt.h"

#include <QObject>
#include <QString>

#include "resources/strings.h"

CSystemTrayIcon::CSystemTrayIcon() = default;

CSystemTrayIcon::~CSystemTrayIcon() { RemoveTrayIcon(); }

void CSystemTrayIcon::SetOwner(QWidget* owner, int id, int callbackMessage, Callback callback) {
    m_owner = owner;
    m_iconId = id;
    m_callbackMessage = callbackMessage;
    m_callback = std::move(callback);
}

bool CSystemTrayIcon::ShowTrayIcon(const QIcon& icon) {
    m_icon = icon;
    QString tip = QString::fromUtf8(kWindowTitle);
    if (tip.size() > kMaxTipUnits) tip.truncate(kMaxTipUnits);
    if (!m_added) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        // The lambda holds this; the connection ends with m_tray, which this object owns, so no
        // signal arrives after it is gone.
        QObject::connect(m_tray.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) { Notify(reason); });
        m_added = true;
    }
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(tip);
    m_tray->show();
    return true;
}

void CSystemTrayIcon::RemoveTrayIcon() {
    if (!m_added) return;
    m_added = false;
    m_tray->hide();
    m_tray.reset();
}

int CSystemTrayIcon::Notify(QSystemTrayIcon::ActivationReason reason) {
    return m_callback ? m_callback(reason) : 0;
}

bool CSystemTrayIcon::IsTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString CSystemTrayIcon::ToolTip() const { return m_tray ? m_tray->toolTip() : QString(); }
