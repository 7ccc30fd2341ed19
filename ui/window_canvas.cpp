#include "ui/window_canvas.h"

#include <QColor>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "ui/format_size.h"
#include "ui/status_line.h"

namespace {

const QColor kTextColour(22, 74, 116);

bool IsLoaded(const CImage* picture) { return picture != nullptr && !picture->IsNull(); }

}  // namespace

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")});
    font.setPixelSize(12);
    return font;
}

bool ComposeCanvas(CImage& canvas, const WindowPictures& pictures, const ProgressView& view) {
    if (canvas.IsNull()) return false;
    QPainter painter(&canvas.Surface());
    if (IsLoaded(pictures.background)) {
        const CImage& background = *pictures.background;
        background.Draw(painter, 0, 0, background.GetWidth(), background.GetHeight());
    }
    if (IsLoaded(pictures.barBack)) {
        const CImage& track = *pictures.barBack;
        track.Draw(painter, kBarOrigin.x(), kBarOrigin.y(), track.GetWidth(), track.GetHeight());
    }

    painter.setFont(WindowFont());
    painter.setPen(kTextColour);
    const QString status = QString::fromStdString(
        FormatStatusLine(view.pendingFiles, view.filesDone, view.currentFileName));
    // The line starts at its origin and runs as far as it goes, like a plain text
    // output; only the canvas clips it.
    const QRect statusArea(kStatusLineOrigin, QPoint(canvas.GetWidth(), canvas.GetHeight()));
    painter.drawText(statusArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, status);

    if (view.bytesTotal > 0) {
        const QString counter =
            QString::fromStdString(FormatByteCounter(view.bytesDone, view.bytesTotal));
        painter.save();
        painter.setClipRect(kByteCounterBox);
        painter.drawText(kByteCounterBox, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                         counter);
        painter.restore();
    }

    if (IsLoaded(pictures.barFill) && view.percent != 0) {
        const CImage& fill = *pictures.barFill;
        // The whole fill is squeezed into the done share of its width. A manifest
        // that understates a size takes the percentage past 100; the fill still
        // stops at the track's end.
        const int trackWidth =
            IsLoaded(pictures.barBack) ? pictures.barBack->GetWidth() : fill.GetWidth();
        const uint64_t squeezed = static_cast<uint64_t>(view.percent) * fill.GetWidth() / 100;
        const auto width = static_cast<int>(std::min<uint64_t>(squeezed, trackWidth));
        fill.Draw(painter, kBarOrigin.x(), kBarOrigin.y(), width, fill.GetHeight());
    }
    return true;
}
