#pragma once
// A 32-bit picture: B,G,R,A bytes per pixel in a top-down DIB section, colours
// premultiplied by alpha once loaded with LoadPngResource. Window thread only,
// like every picture here.
#include <cstdint>

#include "platform/win32/windows_api.h"

class CImage {
public:
    CImage() = default;
    ~CImage() { Destroy(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    bool IsNull() const { return m_bitmap == nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return IsNull() ? 0 : 32; }
    int GetPitch() const { return m_width * 4; }
    uint8_t* GetBits() { return m_bits; }
    const uint8_t* GetBits() const { return m_bits; }
    bool HasAlpha() const { return m_hasAlpha; }

    // A blank (fully transparent) width x height picture of 32 bits per pixel.
    // False when the pixels cannot be had; the picture is then empty.
    bool Create(int width, int height, bool hasAlpha = true);
    // Empties the picture.
    void Destroy();

    // Draws the whole picture scaled into (x, y, width, height) of target:
    // source-over with per-pixel alpha when the picture has alpha, a plain scaled
    // copy otherwise. False when the picture is empty.
    bool Draw(HDC target, int x, int y, int width, int height) const;

    // A memory device context with the picture selected, for drawing into it.
    // Null when the picture is empty.
    HDC GetDC() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    HDC m_dc = nullptr;
    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
};
