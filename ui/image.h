#pragma once
// A 32-bit picture: B,G,R,A bytes per pixel, colours premultiplied by alpha once
// loaded with LoadPngResource.
#include <QImage>
#include <cstdint>

class QPainter;

class CImage {
public:
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBPP() const { return m_image.isNull() ? 0 : m_image.depth(); }
    int GetPitch() const { return static_cast<int>(m_image.bytesPerLine()); }
    uint8_t* GetBits() { return m_image.isNull() ? nullptr : m_image.bits(); }
    bool HasAlpha() const { return m_image.hasAlphaChannel(); }

    // A blank width x height picture of 32 bits per pixel.
    bool Create(int width, int height);
    // Empties the picture.
    void Destroy();

    // Draws the whole picture scaled into (x, y, width, height): source-over with
    // per-pixel alpha when the picture has alpha, a plain scaled copy otherwise.
    bool Draw(QPainter& painter, int x, int y, int width, int height) const;

    QImage& Surface() { return m_image; }
    const QImage& Surface() const { return m_image; }

private:
    QImage m_image;
};
