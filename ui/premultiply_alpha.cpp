/*
 * Scales the three colour bytes of each pixel in place by its alpha byte, so a second run on the
 * same picture would darken translucent pixels again.
 */
#include <cstddef>

#include "ui/png_resource.h"

void PremultiplyAlpha(CImage& image) {
    if (image.GetBPP() != 32) return;
    uint8_t* bits = image.GetBits();
    const int pitch = image.GetPitch();
    for (int x = 0; x < image.GetWidth(); ++x) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            uint8_t* pixel = bits + static_cast<ptrdiff_t>(pitch) * y + (32 * x) / 8;
            const unsigned alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel) {
                // Value 200 at alpha 128: 25600 / 255 gives 100.
                pixel[channel] = static_cast<uint8_t>(pixel[channel] * alpha / 255);
            }
        }
    }
}
