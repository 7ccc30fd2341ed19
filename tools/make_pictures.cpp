// Draws the update window's pictures and the program icon, so they can be re-made
// after a change of look. The output is deterministic for a given Qt and font.
//
// Usage: make_pictures <resources folder>
// writes <folder>/png/<id>.png (8-bit RGBA), <folder>/icon/128.png and, for
// Windows, <folder>/icon/128.ico.
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "resources/strings.h"

namespace {

// LabelFont uses this family for the title, the subtitle and the button labels; the emblem's name
// is set in another font. Where the family is not installed Qt substitutes another without an
// error, and the pictures change.
const char* const kLabelFamily = "AR PL UMing CN";

// The four looks every button group has: normal, pressed, hover, disabled.
enum class Face { Normal, Pressed, Hover, Disabled };

// The ids become the file names of the four faces. main fills this by position, so the field order
// matters: {151, 149, 152, 150} puts the normal face in 151.png and the pressed one in 149.png.
struct ButtonGroup {
    int normalId;
    int pressedId;
    int hoverId;
    int disabledId;
};

QImage NewPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so without this fill the parts that nobody paints
    // would hold random data.
    image.fill(Qt::transparent);
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QFont LabelFont(int pixelSize) {
    QFont font(kLabelFamily);
    // A size in pixels, not points, keeps the text independent of the screen's resolution, so it
    // fits the fixed rectangles it is drawn into.
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The window: a deep blue face with a title area, a light panel at the bottom that
// carries the status line (y 280), the byte counter and the bar (y 310).
QImage Background() {
    constexpr int kWidth = 556;
    constexpr int kHeight = 382;
    // The blue area ends and the panel begins at this height; the gradient, weave, glow and panel
    // all take it from here, so they move together.
    constexpr int kPanelTop = 262;
    QImage image = NewPicture(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Only (4, 4) to (553, 374) shows through the window's rounded shape; the
    // rest keeps the edge colour so no seam appears if the shape is lost.
    p.fillRect(image.rect(), QColor(8, 30, 66));
    // The right and bottom edges follow from the sizes: 4 + 549 = 553 and 4 + 370 = 374. The fills
    // below repeat these numbers and must change with them.
    const QRectF face(4, 4, 549, 370);

    QLinearGradient sky(0, 4, 0, kPanelTop);
    sky.setColorAt(0.0, QColor(18, 64, 128));
    sky.setColorAt(0.55, QColor(12, 44, 98));
    sky.setColorAt(1.0, QColor(9, 33, 76));
    p.fillRect(QRectF(4, 4, 549, kPanelTop - 4), sky);

    // A faint diagonal weave over the blue.
    p.save();
    // The weave's lines start and end far outside the face, so the clip is what keeps them off the
    // margin. The restore below lifts it again.
    p.setClipRect(QRectF(4, 4, 549, kPanelTop - 4));
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // These lines lean right by kPanelTop on their way down, so the first must start that far to
    // the left: the one from x -262 reaches the bottom at x 0. Starting at 0 would leave the lower
    // left corner bare.
    for (int x = -kPanelTop; x < kWidth; x += 12) {
        p.drawLine(QPointF(x, 4), QPointF(x + kPanelTop, kPanelTop));
    }
    p.setPen(QPen(QColor(0, 0, 0, 22), 1));
    // The mirrored lines lean left, so here the starts run past the right edge, up to 556 + 262 =
    // 818, to cover the lower right corner.
    for (int x = 0; x < kWidth + kPanelTop; x += 12) {
        p.drawLine(QPointF(x, 4), QPointF(x - kPanelTop, kPanelTop));
    }
    p.restore();

    // A soft glow behind the emblem.
    QRadialGradient glow(QPointF(278, 140), 170);
    // The alpha falls from 110 to 0 at the radius, so the glow fades out without a visible rim.
    // Its circle reaches below the blue area (140 + 170 = 310), but the filled rectangle stops at
    // the panel.
    glow.setColorAt(0.0, QColor(74, 160, 235, 110));
    glow.setColorAt(1.0, QColor(74, 160, 235, 0));
    p.fillRect(QRectF(4, 4, 549, kPanelTop - 4), glow);

    // Title area: a darker band with the platform's name; the minimise and close
    // buttons sit on its right end.
    QLinearGradient band(0, 4, 0, 38);
    band.setColorAt(0.0, QColor(6, 24, 56, 200));
    band.setColorAt(1.0, QColor(6, 24, 56, 60));
    p.fillRect(QRectF(4, 4, 549, 34), band);
    p.setPen(QColor(94, 170, 235, 120));
    // With antialiasing, a one-pixel line at y 38.5 covers exactly pixel row 38; at a whole number
    // it would smear over two rows at half strength. The other half coordinates in this file serve
    // the same end.
    p.drawLine(QPointF(4, 38.5), QPointF(553, 38.5));
    p.setPen(QColor(226, 238, 250));
    p.setFont(LabelFont(14));
    p.drawText(QRectF(16, 10, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(kPictureTitle));

    // The emblem: a ring with a downward arrow, and the name under it.
    p.setPen(QPen(QColor(120, 200, 255), 6, Qt::SolidLine, Qt::RoundCap));
    // drawPath fills as well as strokes, so with a brush set the open arrow head below would
    // become a solid triangle.
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // starts at 100 degrees and sweeps 320, ending at 420, which is 60; that leaves a gap of 40
    // degrees just right of the top.
    p.drawArc(QRectF(238, 78, 80, 80), 100 * 16, 320 * 16);
    QPainterPath arrow;
    // Two strokes in one path: the shaft, then after the second moveTo the head, whose tip at y
    // 138 lies below the shaft's end at 134 so the two merge.
    arrow.moveTo(278, 92);
    arrow.lineTo(278, 134);
    arrow.moveTo(262, 120);
    arrow.lineTo(278, 138);
    arrow.lineTo(294, 120);
    p.setPen(QPen(QColor(236, 246, 255), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    QFont nameFont(QStringLiteral("DejaVu Sans"));
    nameFont.setPixelSize(30);
    nameFont.setBold(true);
    p.setFont(nameFont);
    p.setPen(QColor(240, 248, 255));
    p.drawText(QRectF(4, 172, 549, 40), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromUtf8(kPictureEmblemName));
    p.setFont(LabelFont(14));
    p.setPen(QColor(160, 205, 245));
    p.drawText(QRectF(4, 212, 549, 24), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromUtf8(kPictureSubtitle));

    // The bottom panel, lighter, with a thin highlight along its top edge.
    QLinearGradient panel(0, kPanelTop, 0, 374);
    panel.setColorAt(0.0, QColor(236, 243, 250));
    panel.setColorAt(1.0, QColor(210, 224, 239));
    p.fillRect(QRectF(4, kPanelTop, 549, 374 - kPanelTop), panel);
    p.setPen(QColor(120, 166, 214));
    p.drawLine(QPointF(4, kPanelTop + 0.5), QPointF(553, kPanelTop + 0.5));
    p.setPen(QColor(255, 255, 255, 200));
    // The dark line fills pixel row 262 and this highlight the row below it, so both are drawn
    // after the panel's fill.
    p.drawLine(QPointF(4, kPanelTop + 1.5), QPointF(553, kPanelTop + 1.5));
    // A separator above the buttons' row.
    p.setPen(QColor(182, 202, 224));
    p.drawLine(QPointF(12, 322.5), QPointF(544, 322.5));

    // The outline of the visible face.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 96, 160), 1));
    // Drawn last, since the fills above run right up to the face's edges and would cover it. The
    // inset of half a pixel puts the line on columns 4 and 552 and rows 4 and 373, inside the
    // face.
    p.drawRect(face.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

// Both bars come from here and differ only in their colours, so they keep the same size and
// corners.
QImage BarPicture(const QColor& top, const QColor& bottom, const QColor& shine) {
    QImage image = NewPicture(527, 7);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 7);
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, 527, 7), 3, 3);
    p.setPen(QPen(shine, 1));
    // The shine runs along pixel row 1 and leaves out 3 pixels at each end (527 - 3 = 524), the
    // radius of the corners, so it does not stick out of the rounding.
    p.drawLine(QPointF(3, 1.5), QPointF(524, 1.5));
    return image;
}

// CloseFace and MinimizeFace share these colours, so the two title buttons look alike in each
// state. The switch handles all four faces; the return after it only serves a value outside the
// enum.
QColor CrossColour(Face face) {
    switch (face) {
        case Face::Normal:
            return QColor(222, 234, 247);
        case Face::Pressed:
            return QColor(52, 120, 214);
        case Face::Hover:
            return QColor(64, 214, 232);
        case Face::Disabled:
            return QColor(132, 138, 146);
    }
    return {};
}

QImage CloseFace(Face face) {
    QImage image = NewPicture(9, 9);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CrossColour(face), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The strokes stop one pixel short of the border because the pen reaches 0.8 beyond its line
    // and the round caps as far past its ends; from corner to corner they would be cut off.
    p.drawLine(QPointF(1, 1), QPointF(8, 8));
    p.drawLine(QPointF(8, 1), QPointF(1, 8));
    return image;
}

QImage MinimizeFace(Face face) {
    QImage image = NewPicture(11, 2);
    // The bar is the whole picture, so a plain fill replaces the transparent ground and no painter
    // is needed.
    image.fill(CrossColour(face));
    return image;
}

// A framed face with the label 最小化.
QImage ToTrayFace(Face face) {
    QColor top, bottom, frame, text;
    // Each case must set all four colours, as a default QColor is invalid. A new Face needs a case
    // here, in CancelUpdateFace and in CrossColour.
    switch (face) {
        case Face::Normal:
            top = QColor(252, 254, 255), bottom = QColor(220, 232, 245);
            frame = QColor(118, 158, 204), text = QColor(22, 74, 116);
            break;
        case Face::Hover:
            top = QColor(226, 250, 253), bottom = QColor(160, 228, 240);
            frame = QColor(28, 170, 196), text = QColor(10, 88, 108);
            break;
        case Face::Pressed:
            top = QColor(58, 128, 212), bottom = QColor(34, 92, 172);
            frame = QColor(24, 66, 130), text = QColor(255, 255, 255);
            break;
        case Face::Disabled:
            top = QColor(236, 236, 236), bottom = QColor(214, 214, 214);
            frame = QColor(168, 168, 168), text = QColor(150, 150, 150);
            break;
    }
    QImage image = NewPicture(84, 28);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 28);
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setBrush(fill);
    p.setPen(QPen(frame, 1));
    // The outline lies on the pixel centres from 0.5 to 83.5 across and 0.5 to 27.5 down, so the
    // one-pixel frame is sharp and just fits the 84 by 28 picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 83, 27), 4, 4);
    p.setFont(LabelFont(14));
    p.setPen(text);
    p.drawText(QRectF(0, 0, 84, 28), Qt::AlignCenter, QString::fromUtf8(kMinimiseLabel));
    return image;
}

// The label 取消更新 alone, without a frame.
QImage CancelUpdateFace(Face face) {
    QColor text;
    switch (face) {
        case Face::Normal:
            text = QColor(26, 60, 98);
            break;
        case Face::Hover:
            text = QColor(0, 150, 160);
            break;
        case Face::Pressed:
            text = QColor(226, 166, 0);
            break;
        case Face::Disabled:
            text = QColor(150, 150, 150);
            break;
    }
    // Four full-width characters of 12 pixels take 4 * 12 = 48, so the label fills the picture
    // exactly. A longer text or larger font needs a larger picture.
    QImage image = NewPicture(48, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(LabelFont(12));
    p.setPen(text);
    p.drawText(QRectF(0, 0, 48, 12), Qt::AlignCenter, QString::fromUtf8(kCancelUpdateLabel));
    return image;
}

// The program icon: a rounded blue tile with the window's emblem.
QImage ProgramIcon() {
    // This is also the largest size SaveIcon writes, so its entries are scaled down or kept, never
    // enlarged.
    constexpr int kSize = 48;
    QImage image = NewPicture(kSize, kSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, kSize);
    tile.setColorAt(0.0, QColor(40, 120, 210));
    tile.setColorAt(1.0, QColor(12, 48, 110));
    p.setPen(QPen(QColor(8, 34, 80), 1));
    p.setBrush(tile);
    // The tile spans 1.5 to 46.5 and its outline half a pixel more, which leaves a transparent
    // margin of one pixel all round.
    p.drawRoundedRect(QRectF(1.5, 1.5, 45, 45), 9, 9);
    p.setPen(QPen(QColor(140, 210, 255), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The same angles as the ring in Background, so the gap sits in the same place; the circle is
    // centred on the tile at (24, 24).
    p.drawArc(QRectF(10, 10, 28, 28), 100 * 16, 320 * 16);
    QPainterPath arrow;
    arrow.moveTo(24, 15);
    arrow.lineTo(24, 31);
    arrow.moveTo(18, 26);
    arrow.lineTo(24, 32);
    arrow.lineTo(30, 26);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    return image;
}

// The program icon for Windows' resources: one 32-bit entry per size, each a
// bottom-up BGRA bitmap with straight alpha and an all-zero mask, the form every
// icon loader reads.
bool SaveIcon(const QImage& icon, const QString& path) {
    // An entry stores its width and height in one byte each, so a size must stay below 256 to be
    // written as itself.
    const int sizes[] = {16, 32, 48};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, while the icon format is little-endian
    // throughout. The stream for the images needs the same setting.
    out.setByteOrder(QDataStream::LittleEndian);
    // The file header: a reserved zero, type 1 for an icon, and the number of entries.
    out << quint16(0) << quint16(1) << quint16(std::size(sizes));
    // The first image follows the 6-byte header and one 16-byte entry per size: 6 + 3 * 16 = 54.
    quint32 offset = 6 + 16 * std::size(sizes);
    // All entries come before the first image in the file, so the images gather in a buffer of
    // their own while the loop writes the entries.
    QByteArray images;
    for (const int size : sizes) {
        // Smooth scaling may hand back premultiplied colours. The conversion restores straight
        // alpha and guarantees the 32-bit pixels that the QRgb cast below relies on.
        const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        // The mask has one bit per pixel and its rows are padded to 4 bytes: sizes 16 and 32 both
        // take 4 bytes a row, 48 takes 8.
        const int maskRowBytes = ((size + 31) / 32) * 4;
        const quint32 pixelBytes = size * size * 4;
        // For size 16 this is 40 for the header, 1024 for the pixels and 4 * 16 = 64 for the mask,
        // 1128 in all, so the second image starts at 54 + 1128 = 1182. It must match what the loop
        // really appends, or the later offsets point to the wrong place.
        const quint32 imageBytes = 40 + pixelBytes + maskRowBytes * size;
        out << quint8(size) << quint8(size) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << imageBytes << offset;
        offset += imageBytes;

        // A fresh stream each round, opened to append, starts behind the mask that the previous
        // round added to the buffer directly.
        QDataStream image(&images, QIODevice::Append);
        image.setByteOrder(QDataStream::LittleEndian);
        // The bitmap header gives twice the height because it counts the rows of the colours and
        // of the mask together: 32 for size 16, though the entry above says 16.
        image << quint32(40) << qint32(size) << qint32(2 * size) << quint16(1) << quint16(32)
              << quint32(0) << quint32(pixelBytes + maskRowBytes * size) << qint32(0) << qint32(0)
              << quint32(0) << quint32(0);
        // Rows are stored from the bottom up, and at 4 bytes a pixel they need no padding.
        for (int y = size - 1; y >= 0; --y) {
            const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                image << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x]))
                      << quint8(qAlpha(row[x]));
            }
        }
        images.append(QByteArray(maskRowBytes * size, '\0'));
    }
    bytes.append(images);
    QFile file(path);
    // A short write, as on a full disk, counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Calls drawFace once per face and files each result under the id of that face. The first failed
// save ends the chain, so the faces after it are neither drawn nor written.
template <class DrawFace>
bool SaveGroup(const QDir& folder, const ButtonGroup& group, DrawFace drawFace) {
    return Save(drawFace(Face::Normal),
                folder.filePath(QString::number(group.normalId) + ".png")) &&
           Save(drawFace(Face::Pressed),
                folder.filePath(QString::number(group.pressedId) + ".png")) &&
           Save(drawFace(Face::Hover), folder.filePath(QString::number(group.hoverId) + ".png")) &&
           Save(drawFace(Face::Disabled),
                folder.filePath(QString::number(group.disabledId) + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <resources folder>\n");
        return 2;
    }
    // Fonts need a GUI application; no display is needed to draw into images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // This must come before the application object, which picks its platform when it is
        // constructed. A value set by the user is left alone.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);

    QDir root(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parents and succeeds when the folder already exists, so the tool
    // can run again over its own output.
    if (!root.mkpath("png") || !root.mkpath("icon")) {
        std::fprintf(stderr, "cannot create the output folders\n");
        return 1;
    }
    const QDir png(root.filePath("png"));
    const QDir icon(root.filePath("icon"));

    // The chain stops at the first failure, which has already printed its message; pictures saved
    // before it stay on disk.
    const bool ok =
        Save(Background(), png.filePath("129.png")) &&
        Save(BarPicture(QColor(214, 226, 238), QColor(190, 206, 224), QColor(236, 243, 250)),
             png.filePath("130.png")) &&
        Save(BarPicture(QColor(70, 150, 236), QColor(24, 92, 186), QColor(150, 205, 255)),
             png.filePath("131.png")) &&
        SaveGroup(png, {151, 149, 152, 150}, CloseFace) &&
        SaveGroup(png, {159, 157, 160, 158}, MinimizeFace) &&
        SaveGroup(png, {155, 153, 156, 154}, ToTrayFace) &&
        SaveGroup(png, {166, 164, 167, 165}, CancelUpdateFace) &&
        Save(ProgramIcon(), icon.filePath("128.png")) &&
        SaveIcon(ProgramIcon(), icon.filePath("128.ico"));
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
