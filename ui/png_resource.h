#pragma once
// The program's PNG pictures, compiled in under their numeric ids (":/png/<id>").
// Window thread.
#include <QImage>
#include <cstdint>
#include <memory>

#include "ui/image.h"

// Decodes picture id into image, first emptying whatever image held, and
// premultiplies its colours by alpha. False when image is null or the id is
// unknown; true otherwise, even when the bytes are not a decodable PNG (image is
// then empty).
bool LoadPngResource(CImage* image, uint16_t id);

// Decodes picture id with straight (not premultiplied) alpha. Null for an
// unknown id or bytes that are not a decodable PNG.
std::unique_ptr<QImage> LoadPngImage(uint16_t id);

// Turns the straight colours of a 32-bit picture into premultiplied ones:
// blue, green and red each become (value x alpha) / 255, truncated; alpha stays.
// Pictures of fewer than 32 bits per pixel are left alone.
void PremultiplyAlpha(CImage& image);
