#pragma once
// The program's PNG pictures as Qt images. Window thread.
#include <QImage>
#include <cstdint>
#include <memory>

#include "ui/png_resource.h"

// Decodes picture id with straight (not premultiplied) alpha. Null for an
// unknown id or bytes that are not a decodable PNG.
std::unique_ptr<QImage> LoadPngImage(uint16_t id);
