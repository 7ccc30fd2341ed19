#pragma once
// A 32-bit picture: B,G,R,A bytes per pixel, colours premultiplied by alpha once
// loaded with LoadPngResource. Window thread only, like every picture here.
#include <QImage>
#include <cstdint>
#include <utility>

class QPainter;

class CImage {
public:
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBPP() const { return m_image.isNull() ? 0 : m_image.depth(); }
    int GetPitch() const { return static_cast<int>(m_image.bytesPerLine()); }
    uint8_t* GetBits() { return m_image.isNull() ? nullptr : m_image.bits(); }
    const uint8_t* GetBits() const { return m_image.isNull() ? nullptr : m_image.constBits(); }
    bool HasAlpha() const { return m_image.hasAlphaChannel(); }

    // A blank (fully transparent) width x height picture of 32 bits per pixel.
    // False when the pixels cannot be had; the picture is then empty.
    bool Create(int width, int height);
    // Empties the picture.
    void Destroy() { m_image = QImage(); }
    // Takes over decoded pixels as they stand: premultiplied 32-bit pixels for a
    // picture with alpha, 24-bit ones for a picture without.
    void Attach(QImage pixels) { m_image = std::move(pixels); }

    // Draws the whole picture scaled into (x, y, width, height): source-over with
    // per-pixel alpha when the picture has alpha, a plain scaled copy otherwise.
    // False when the picture is empty or the painter is not active.
    bool Draw(QPainter& painter, int x, int y, int width, int height) const;

    QImage& Surface() { return m_image; }
    const QImage& Surface() const { return m_image; }

private:
    QImage m_image;
};
