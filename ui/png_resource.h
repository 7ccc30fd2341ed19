#pragma once
// The program's PNG pictures, compiled in under their numeric ids: Qt resources
// ":/png/<id>" on Linux, resources of type "PNG" on Windows. Window thread.
#include <cstdint>

#include "ui/image.h"

// Decodes picture id into image, first emptying whatever image held, and
// premultiplies its colours by alpha. False when image is null or the id is
// unknown; true otherwise, even when the bytes are not a decodable PNG (image is
// then empty).
bool LoadPngResource(CImage* image, uint16_t id);

// Turns the straight colours of a 32-bit picture into premultiplied ones:
// blue, green and red each become (value x alpha) / 255, truncated; alpha stays.
// Pictures of fewer than 32 bits per pixel are left alone.
void PremultiplyAlpha(CImage& image);
