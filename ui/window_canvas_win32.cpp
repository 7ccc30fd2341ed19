/*
 * Draws one frame of the window with GDI into the canvas's device context: background and track
 * first, then the texts, then the bar fill over the track. PlanFrame supplies the texts and the
 * fill's width. One font handle serves every frame; it is selected for the texts and swapped out
 * again after them.
 */
#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "ui/window_canvas.h"
#include "ui/window_frame.h"
#include "ui/window_layout.h"

namespace {

bool IsLoaded(const CImage* picture) { return picture != nullptr && !picture->IsNull(); }

// The window's font, made once: 9-point Song in the GB2312 character set. Where
// Song is missing, the font mapper takes a face with the same characters.
HFONT WindowFont() {
    // The negative height asks for characters 12 pixels high, not for a line cell of 12. Each call
    // of ComposeCanvas selects this same handle, so it must not be deleted after a frame.
    static const HFONT font =
        ::CreateFontW(-kFontPixelSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, platform::Widen(kSongFace).c_str());
    return font;
}

}  // namespace

bool ComposeCanvas(CImage& canvas, const WindowPictures& pictures, const ProgressView& view) {
    if (canvas.IsNull()) return false;
    HDC dc = canvas.GetDC();
    if (IsLoaded(pictures.background)) {
        const CImage& background = *pictures.background;
        background.Draw(dc, 0, 0, background.GetWidth(), background.GetHeight());
    }
    if (IsLoaded(pictures.barBack)) {
        const CImage& track = *pictures.barBack;
        track.Draw(dc, kBarOrigin.x, kBarOrigin.y, track.GetWidth(), track.GetHeight());
    }

    const int fillWidth = IsLoaded(pictures.barFill) ? pictures.barFill->GetWidth() : 0;
    // Without a track the fill's own width is the limit: a fill 400 wide at 120 percent comes to
    // 480 and is cut to 400.
    const int trackWidth = IsLoaded(pictures.barBack) ? pictures.barBack->GetWidth() : fillWidth;
    const WindowFrame frame = PlanFrame(view, fillWidth, trackWidth);

    const HGDIOBJ previousFont = ::SelectObject(dc, WindowFont());
    ::SetTextColor(dc, RGB(kTextRed, kTextGreen, kTextBlue));
    ::SetBkMode(dc, TRANSPARENT);
    const std::wstring status = platform::Widen(frame.statusLine);
    ::TextOutW(dc, kStatusLineOrigin.x, kStatusLineOrigin.y, status.c_str(),
               static_cast<int>(status.size()));
    if (!frame.byteCounter.empty()) {
        const std::wstring counter = platform::Widen(frame.byteCounter);
        // DrawTextW clips to this box because DT_NOCLIP is not given, so nothing lands outside its
        // 253 x 19 pixels.
        RECT box{kByteCounterBox.left, kByteCounterBox.top, kByteCounterBox.right,
                 kByteCounterBox.bottom};
        ::DrawTextW(dc, counter.c_str(), static_cast<int>(counter.size()), &box, DT_RIGHT);
    }
    ::SelectObject(dc, previousFont);

    if (frame.fillWidth > 0) {
        const CImage& fill = *pictures.barFill;
        fill.Draw(dc, kBarOrigin.x, kBarOrigin.y, frame.fillWidth, fill.GetHeight());
    }
    return true;
}
