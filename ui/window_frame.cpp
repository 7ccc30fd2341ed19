#include "ui/window_frame.h"

#include <algorithm>
#include <cstdint>

#include "ui/format_size.h"
#include "ui/status_line.h"

WindowFrame PlanFrame(const ProgressView& view, int fillWidth, int trackWidth) {
    WindowFrame frame;
    frame.statusLine = FormatStatusLine(view.pendingFiles, view.filesDone, view.currentFileName);
    if (view.bytesTotal > 0) frame.byteCounter = FormatByteCounter(view.bytesDone, view.bytesTotal);
    // The whole fill is squeezed into the done share of its width. A manifest that
    // understates a size takes the percentage past 100; the fill still stops at
    // the track's end.
    const uint64_t squeezed = static_cast<uint64_t>(view.percent) * std::max(fillWidth, 0) / 100;
    frame.fillWidth = static_cast<int>(std::min<uint64_t>(squeezed, std::max(trackWidth, 0)));
    return frame;
}
