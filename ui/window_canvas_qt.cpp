/*
 * Paints one frame of the window into the canvas with QPainter, from back to front: background,
 * bar track, status line, byte counter, bar fill. PlanFrame turns the progress into both texts and
 * the fill's pixel width, so this side measures the pictures and draws. A picture that is null or
 * not loaded is skipped, and the texts are drawn without it.
 */
#include <QColor>
#include <QPainter>
#include <QString>
#include <QStringList>

#include "ui/window_canvas.h"
#include "ui/window_frame.h"
#include "ui/window_layout_qt.h"

namespace {

bool IsLoaded(const CImage* picture) { return picture != nullptr && !picture->IsNull(); }

}  // namespace

QFont WindowFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8(kSongFaceLatinName), QString::fromUtf8(kSongFaceStandIn)});
    font.setPixelSize(kFontPixelSize);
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
        track.Draw(painter, kBarOrigin.x, kBarOrigin.y, track.GetWidth(), track.GetHeight());
    }

    const int fillWidth = IsLoaded(pictures.barFill) ? pictures.barFill->GetWidth() : 0;
    const int trackWidth = IsLoaded(pictures.barBack) ? pictures.barBack->GetWidth() : fillWidth;
    const WindowFrame frame = PlanFrame(view, fillWidth, trackWidth);

    painter.setFont(WindowFont());
    painter.setPen(QColor(kTextRed, kTextGreen, kTextBlue));
    // The line starts at its origin and runs as far as it goes, like a plain text
    // output; only the canvas clips it.
    const QRect statusArea(ToQPoint(kStatusLineOrigin),
                           QPoint(canvas.GetWidth(), canvas.GetHeight()));
    painter.drawText(statusArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(frame.statusLine));

    if (!frame.byteCounter.empty()) {
        const QRect box = ToQRect(kByteCounterBox);
        // The clip has to end before the fill is drawn: the box stops at row 299 and the bar
        // starts at row 310, so a clip left in place would hide the fill.
        painter.save();
        painter.setClipRect(box);
        painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromStdString(frame.byteCounter));
        painter.restore();
    }

    // Above 0 only with a loaded fill picture, as a missing one hands PlanFrame a width of 0;
    // hence no check of the pointer here.
    if (frame.fillWidth > 0) {
        const CImage& fill = *pictures.barFill;
        fill.Draw(painter, kBarOrigin.x, kBarOrigin.y, frame.fillWidth, fill.GetHeight());
    }
    return true;
}
