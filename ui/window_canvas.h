#pragma once
// Composes the update window's picture off-screen: background, bar track, the
// status line, the byte counter and the bar fill. Window thread.
#include "session/progress_view.h"
#include "ui/image.h"

struct WindowPictures {
    const CImage* background = nullptr;
    const CImage* barBack = nullptr;
    const CImage* barFill = nullptr;
};

// Draws everything over canvas; the background, when present, covers the
// previous frame. False when the canvas is empty.
bool ComposeCanvas(CImage& canvas, const WindowPictures& pictures, const ProgressView& view);
