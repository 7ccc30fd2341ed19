#pragma once
// Moving a caption-less window by dragging its body. Window thread.
#include <QPoint>

class QWidget;

// Starts moving window as if its caption had been pressed at globalPress. The
// window system runs the move where it can; otherwise the window follows the
// mouse until the left button comes up. False when the window cannot move.
bool StartWindowMove(QWidget* window, const QPoint& globalPress);
