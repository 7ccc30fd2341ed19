// The update window's own face: layout at initialisation, painting of the run's
// progress, dragging, its buttons and its tray icon.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <new>

#include "platform/message_box.h"
#include "platform/trace.h"
#include "ui/png_resource.h"
#include "ui/trans_btn.h"
#include "ui/veltrin_dlg.h"
#include "ui/window_canvas.h"
#include "ui/window_move.h"
#include "ui/window_shape.h"
#include "ui/window_title.h"

namespace {

// The background's size; the window keeps it should that picture be missing.
constexpr QSize kNominalSize(556, 382);
// Presses above this client row move the window.
constexpr int kDragZoneBottom = 250;

struct ButtonLayout {
    CTransBtn CVeltrinDlg::*button;
    uint16_t normal, pressed, hover, disabled;
    QRect rect;
};

const ButtonLayout kButtons[] = {
    {&CVeltrinDlg::m_btnClose, 151, 149, 152, 150, RectFromEdges(524, 15, 533, 24)},
    {&CVeltrinDlg::m_btnMinimize, 159, 157, 160, 158, RectFromEdges(499, 18, 510, 20)},
    {&CVeltrinDlg::m_btnToTray, 155, 153, 156, 154, RectFromEdges(436, 327, 520, 355)},
    {&CVeltrinDlg::m_btnCancelUpdate, 166, 164, 167, 165, RectFromEdges(20, 332, 68, 344)},
};

// Brings the window back, hidden or minimised, in front of the others, without
// leaving it above them for good.
void BringBack(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (handle != nullptr) handle->setFlag(Qt::WindowStaysOnTopHint, true);
    window->showNormal();
    window->raise();
    window->activateWindow();
    if (handle != nullptr) handle->setFlag(Qt::WindowStaysOnTopHint, false);
}

// Any activation of the tray icon brings the window back: trays of the D-Bus kind
// report a click as an activation and never a double click. The context-menu
// request is left to the tray.
int OnTrayNotify(QWidget* window, QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Context) BringBack(window);
    return 1;
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

bool CVeltrinDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // All drawing happens in painting, over a canvas that covers the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    setWindowIcon(m_hIcon);
    m_trayIcon.SetOwner(
        this, CSystemTrayIcon::kIconId, CSystemTrayIcon::kCallbackMessage,
        [this](QSystemTrayIcon::ActivationReason reason) { return OnTrayNotify(this, reason); });
    m_trayIcon.ShowTrayIcon(m_hIcon);
    // Without a caption the title shows on the taskbar and in the window switcher.
    setWindowTitle(QString::fromUtf8(kWindowTitle));

    LoadPngResource(&m_imgBackground, 129);
    LoadPngResource(&m_imgBarBack, 130);
    LoadPngResource(&m_imgBarFill, 131);
    const QSize size = m_imgBackground.IsNull()
                           ? kNominalSize
                           : QSize(m_imgBackground.GetWidth(), m_imgBackground.GetHeight());
    resize(size);
    setMask(RoundedWindowRegion(width(), height()));
    platform::OutputDebugString("sTART\n");

    if (!m_imgCanvas.Create(size.width(), size.height())) throw std::bad_alloc();
    if (!m_imgBackground.IsNull()) {
        QPainter painter(&m_imgCanvas.Surface());
        m_imgBackground.Draw(painter, 0, 0, size.width(), size.height());
    }
    // The buttons copy their backgrounds from the canvas, so they are skinned
    // while it holds nothing but the background picture.
    for (const ButtonLayout& layout : kButtons) {
        CTransBtn& button = this->*layout.button;
        button.setParent(this);
        button.SetPngSkin(m_imgCanvas.Surface(), layout.normal, layout.pressed, layout.hover,
                          layout.disabled, layout.rect);
    }
    platform::OutputDebugString("End\n");

    for (const ButtonLayout& layout : kButtons) {
        CTransBtn& button = this->*layout.button;
        button.setGeometry(layout.rect);
        button.show();
        QObject::disconnect(&button, &QAbstractButton::clicked, this, nullptr);
    }
    connect(&m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(&m_btnMinimize, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    // Hidden, the window leaves the taskbar and the tray icon brings it back. A
    // desktop without a tray could never bring it back: there it is minimised.
    connect(&m_btnToTray, &QAbstractButton::clicked, this, [this] {
        if (m_trayIcon.IsTrayAvailable())
            hide();
        else
            showMinimized();
    });
    connect(&m_btnCancelUpdate, &QAbstractButton::clicked, this, [this] { OnCancel(); });

    m_run.Start();
    // Another updater had the folder: this one is over before it was shown.
    if (m_run.State() == RunState::Ended) return true;

    raise();
    CentreOnScreen(this);
    show();
    return true;
}

// A message must be seen: a hidden or minimised window comes back before it.
void CVeltrinDlg::ShowMessage(const std::string& text) {
    BringBack(this);
    platform::AfxMessageBox(text);
}

// Enter does not close the window.
void CVeltrinDlg::OnOK() {}

void CVeltrinDlg::paintEvent(QPaintEvent*) {
    const ProgressView view = m_run.Progress();
    // Before initialisation there is no canvas and nothing to show.
    if (!ComposeCanvas(m_imgCanvas, {&m_imgBackground, &m_imgBarBack, &m_imgBarFill}, view)) {
        return;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_imgCanvas.Surface());
}

void CVeltrinDlg::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && !isMaximized() &&
        event->position().y() < kDragZoneBottom &&
        StartWindowMove(this, event->globalPosition().toPoint())) {
        event->accept();
        return;
    }
    CDialogEx::mousePressEvent(event);
}
