#pragma once
// Composes the update window's picture off-screen: background, bar track, the
// status line, the byte counter and the bar fill. Window thread.
#include <QFont>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/progress_view.h"
#include "ui/image.h"

struct WindowPictures {
    const CImage* background = nullptr;
    const CImage* barBack = nullptr;
    const CImage* barFill = nullptr;
};

inline constexpr QPoint kStatusLineOrigin{12, 280};
inline constexpr QRect kByteCounterBox{QPoint(212, 280), QPoint(465 - 1, 299 - 1)};
inline constexpr QPoint kBarOrigin{12, 310};

// The window's font: 9-point Song (SimSun, else the installed AR PL UMing CN).
// The window keeps device pixels, so 9 points at 96 dpi are fixed at 12 pixels.
QFont WindowFont();

// Draws everything over canvas; the background, when present, covers the
// previous frame. False when the canvas is empty.
bool ComposeCanvas(CImage& canvas, const WindowPictures& pictures, const ProgressView& view);
