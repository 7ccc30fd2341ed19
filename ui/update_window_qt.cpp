// The update window's face on Qt: layout at initialisation, painting, dragging,
// the buttons' and the tray icon's events, and the window's ways of going and
// coming back.
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <new>

#include "platform/trace.h"
#include "resources/strings.h"
#include "ui/png_resource.h"
#include "ui/veltrin_dlg.h"
#include "ui/window_canvas.h"
#include "ui/window_layout_qt.h"
#include "ui/window_move_qt.h"
#include "ui/window_shape_qt.h"

namespace {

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
    // Trays of the D-Bus kind report a click as an activation and never a double
    // click. The context-menu request is left to the tray.
    m_trayIcon.SetOwner(this, CSystemTrayIcon::kIconId, CSystemTrayIcon::kCallbackMessage,
                        [this](QSystemTrayIcon::ActivationReason reason) {
                            if (reason != QSystemTrayIcon::Context) OnTrayActivated();
                            return 1;
                        });
    m_trayIcon.ShowTrayIcon(m_hIcon);
    // Without a caption the title shows on the taskbar and in the window switcher.
    setWindowTitle(QString::fromUtf8(kWindowTitle));

    LoadPngResource(&m_imgBackground, kBackgroundPicture);
    LoadPngResource(&m_imgBarBack, kBarBackPicture);
    LoadPngResource(&m_imgBarFill, kBarFillPicture);
    const QSize size = m_imgBackground.IsNull()
                           ? QSize(kNominalWidth, kNominalHeight)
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
    for (const ButtonLayout& layout : kButtonLayouts) {
        CTransBtn& button = Button(layout.role);
        button.setParent(this);
        button.SetPngSkin(m_imgCanvas.Surface(), layout.normal, layout.pressed, layout.hover,
                          layout.disabled, ToQRect(layout.rect));
    }
    platform::OutputDebugString("End\n");

    for (const ButtonLayout& layout : kButtonLayouts) {
        CTransBtn& button = Button(layout.role);
        button.setGeometry(ToQRect(layout.rect));
        button.show();
        QObject::disconnect(&button, &QAbstractButton::clicked, this, nullptr);
        const ButtonRole role = layout.role;
        connect(&button, &QAbstractButton::clicked, this, [this, role] { OnButton(role); });
    }

    m_run.Start();
    // Another updater had the folder: this one is over before it was shown.
    if (m_run.State() == RunState::Ended) return true;

    raise();
    CentreOnScreen(this);
    show();
    return true;
}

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

// In front of the others, without staying above them for good.
void CVeltrinDlg::BringBack() {
    QWindow* handle = windowHandle();
    if (handle != nullptr) handle->setFlag(Qt::WindowStaysOnTopHint, true);
    showNormal();
    raise();
    activateWindow();
    if (handle != nullptr) handle->setFlag(Qt::WindowStaysOnTopHint, false);
}

void CVeltrinDlg::HideWindow() { hide(); }

void CVeltrinDlg::MinimizeWindow() { showMinimized(); }

void CVeltrinDlg::RequestAttention() { QApplication::alert(this); }

// The dialog as the timer's context: a call still due when the dialog goes is
// dropped with it, and with the run it would have reached.
void CVeltrinDlg::CallAfter(std::chrono::milliseconds delay, std::function<void()> call) {
    QTimer::singleShot(delay, this, std::move(call));
}
