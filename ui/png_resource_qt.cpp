/*
 * Reads a picture's bytes from the Qt resources and decodes them in one of two ways:
 * LoadPngResource fills a CImage with premultiplied pixels, LoadPngImage hands back a QImage as
 * decoded.
 */
#include "ui/png_resource_qt.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <bit>
#include <optional>

namespace {

static_assert(std::endian::native == std::endian::little,
              "32-bit pixels are read as blue, green, red, alpha bytes");

// No value means the resource did not open; an opened but empty one yields empty bytes, which then
// fail to decode.
std::optional<QByteArray> ReadPngBytes(uint16_t id) {
    QFile file(QStringLiteral(":/png/%1").arg(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace

bool LoadPngResource(CImage* image, uint16_t id) {
    if (image == nullptr) return false;
    image->Destroy();
    const std::optional<QByteArray> bytes = ReadPngBytes(id);
    if (!bytes) return false;

    QImage decoded = QImage::fromData(*bytes, "PNG");
    if (decoded.isNull()) return true;
    if (!decoded.hasAlphaChannel()) {
        // Format_RGB888 has no alpha channel, which makes CImage::Draw copy instead of blend.
        image->Attach(decoded.convertToFormat(QImage::Format_RGB888));
        return true;
    }
    // Straight colours laid out as the premultiplied format, then premultiplied
    // by our own rule: Qt's conversion rounds, the drawing expects truncation.
    QImage pixels = decoded.convertToFormat(QImage::Format_ARGB32);
    // Only the format label changes here; the colours stay straight until PremultiplyAlpha runs on
    // the attached picture.
    if (!pixels.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied)) return true;
    image->Attach(std::move(pixels));
    PremultiplyAlpha(*image);
    return true;
}

std::unique_ptr<QImage> LoadPngImage(uint16_t id) {
    const std::optional<QByteArray> bytes = ReadPngBytes(id);
    if (!bytes) return nullptr;
    auto image = std::make_unique<QImage>();
    if (!image->loadFromData(*bytes, "PNG")) return nullptr;
    return image;
}
