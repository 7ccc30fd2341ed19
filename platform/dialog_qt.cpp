/*
 * Runs a dialog as a Qt widget: DoModal creates it and waits in a nested event loop until
 * EndDialog stores the result, hides the window and quits that loop. Flags track the dialog's
 * state, because the widget outlives its "destroyed" window.
 */
#include "platform/dialog_qt.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>

namespace platform {

CDialogEx::CDialogEx(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

CDialogEx::~CDialogEx() = default;

bool CDialogEx::Create() {
    m_windowExists = true;
    m_ended = false;
    bool initialised = OnInitDialog();
    if (m_windowExists && !isVisible()) show();
    return initialised;
}

void CDialogEx::DestroyWindow() {
    if (!m_windowExists) return;
    // Cleared first, so a call from inside OnDestroy returns above and OnDestroy runs once per
    // window.
    m_windowExists = false;
    hide();
    OnDestroy();
}

int CDialogEx::DoModal() {
    Create();
    // An EndDialog during OnInitDialog had no loop to quit, so a loop started now would miss it.
    if (!m_ended) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    DestroyWindow();
    return m_result;
}

void CDialogEx::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    DestroyWindow();
    if (m_loop) m_loop->quit();
}

void CDialogEx::Invalidate() { update(); }

void CDialogEx::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            OnCancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnOK();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CDialogEx::closeEvent(QCloseEvent* event) {
    // The system's close command takes the cancel road; the window goes only
    // when the dialog ends.
    event->ignore();
    OnCancel();
}

}  // namespace platform
