/*
 * Keeps the pixels in a DIB section that stays selected into its own memory device context, so
 * code can write them through the bits pointer while GDI draws from the context. Create starts
 * with Destroy, and members are set only once both handles exist, so a failure leaves an empty
 * picture.
 */
#include "ui/image_win32.h"

bool CImage::Create(int width, int height, bool hasAlpha) {
    Destroy();
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative: rows run from the top, as the pixel loops expect.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return false;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        ::DeleteObject(bitmap);
        return false;
    }
    m_previous = ::SelectObject(dc, bitmap);
    m_bitmap = bitmap;
    m_dc = dc;
    // A new section is all zero bytes: fully transparent black.
    m_bits = static_cast<uint8_t*>(bits);
    m_width = width;
    m_height = height;
    m_hasAlpha = hasAlpha;
    return true;
}

void CImage::Destroy() {
    // A bitmap cannot be deleted while selected, so the context gets its first bitmap back before
    // both are freed.
    if (m_dc != nullptr) {
        ::SelectObject(m_dc, m_previous);
        ::DeleteDC(m_dc);
    }
    if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_previous = nullptr;
    m_dc = nullptr;
    m_bits = nullptr;
    m_width = 0;
    m_height = 0;
    m_hasAlpha = false;
}

bool CImage::Draw(HDC target, int x, int y, int width, int height) const {
    if (IsNull() || target == nullptr) return false;
    // GDI writes without touching alpha; the pixels written so far must be there.
    ::GdiFlush();
    if (!m_hasAlpha) {
        ::SetStretchBltMode(target, COLORONCOLOR);
        return ::StretchBlt(target, x, y, width, height, m_dc, 0, 0, m_width, m_height, SRCCOPY) !=
               FALSE;
    }
    // AlphaBlend expects premultiplied colours. The constant alpha of 255 leaves the per-pixel
    // alpha in sole charge.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return ::AlphaBlend(target, x, y, width, height, m_dc, 0, 0, m_width, m_height, blend) != FALSE;
}
