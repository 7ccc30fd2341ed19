#include "ui/window_move_qt.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace {

const char* const kMoveName = "veltrin-manual-window-move";

// Follows the mouse with the window until the left button is released; used
// where the window system offers no move of its own. It removes itself then.
class ManualWindowMove : public QObject {
public:
    ManualWindowMove(QWidget* window, const QPoint& globalPress)
        : QObject(window), m_window(window), m_offset(globalPress - window->pos()) {
        setObjectName(kMoveName);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            m_window->move(move->globalPosition().toPoint() - m_offset);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_offset;
};

}  // namespace

bool StartWindowMove(QWidget* window, const QPoint& globalPress) {
    if (window == nullptr || window->isMaximized()) return false;
    if (QWindow* handle = window->windowHandle(); handle != nullptr && handle->startSystemMove()) {
        return true;
    }
    // A press whose release never arrived leaves an old follower behind.
    const auto stale = window->findChildren<QObject*>(kMoveName, Qt::FindDirectChildrenOnly);
    for (QObject* old : stale) delete old;
    new ManualWindowMove(window, globalPress);
    return true;
}
