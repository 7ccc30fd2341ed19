// The compiled-in pictures: their sizes, loading into an image, and the
// premultiplication of colours by alpha.
#include "ui/png_resource_qt.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/image.h"

namespace {

struct PictureSize {
    uint16_t id;
    int width;
    int height;
};

// Each entry is id, width and height in pixels. A picture that changes its size has to be changed
// here too.
const std::vector<PictureSize> kTable = {
    {129, 556, 382}, {130, 527, 7}, {131, 527, 7}, {151, 9, 9},   {149, 9, 9},
    {152, 9, 9},     {150, 9, 9},   {159, 11, 2},  {157, 11, 2},  {160, 11, 2},
    {158, 11, 2},    {155, 84, 28}, {153, 84, 28}, {156, 84, 28}, {154, 84, 28},
    {166, 48, 12},   {164, 48, 12}, {167, 48, 12}, {165, 48, 12},
};

// The bytes of one 32-bit pixel: blue, green, red, alpha.
struct Bgra {
    uint8_t b, g, r, a;
};

// Reads one pixel straight from the image's memory. The image must have 32 bits per pixel and (x,
// y) must lie inside it, as nothing is checked here. The pitch is widened before the
// multiplication so that the row offset is computed in pointer width.
Bgra PixelAt(CImage& image, int x, int y) {
    const uint8_t* p = image.GetBits() + static_cast<ptrdiff_t>(image.GetPitch()) * y + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(LoadPngImage, GivesEveryPictureOfTheTableInItsSize) {
    for (const PictureSize& entry : kTable) {
        SCOPED_TRACE(entry.id);
        const std::unique_ptr<QImage> image = LoadPngImage(entry.id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), QSize(entry.width, entry.height));
        EXPECT_TRUE(image->hasAlphaChannel());
    }
}

TEST(LoadPngImage, GivesNullForAnUnknownIdAndForBytesThatAreNoPng) {
    // 132 and 0 are ids without a picture. 998 is a resource that exists but does not decode,
    // which LoadPngImage reports with the same null.
    EXPECT_EQ(LoadPngImage(132), nullptr);
    EXPECT_EQ(LoadPngImage(0), nullptr);
    EXPECT_EQ(LoadPngImage(998), nullptr);
}

TEST(LoadPngImage, KeepsStraightAlpha) {
    const std::unique_ptr<QImage> image = LoadPngImage(905);
    ASSERT_NE(image, nullptr);
    // Straight alpha leaves red at its full 255 beside alpha 127. A premultiplied picture would
    // hold 127 in both.
    const QColor pixel = image->pixelColor(0, 0);
    EXPECT_EQ(pixel.red(), 255);
    EXPECT_EQ(pixel.alpha(), 127);
}

TEST(LoadPngResource, RefusesANullImageAndAnUnknownId) {
    EXPECT_FALSE(LoadPngResource(nullptr, 129));
    CImage image;
    // The image was never filled, so the failed load must leave it null.
    EXPECT_FALSE(LoadPngResource(&image, 132));
    EXPECT_TRUE(image.IsNull());
}

TEST(LoadPngResource, EmptiesAnImageBeforeLoading) {
    CImage image;
    ASSERT_TRUE(LoadPngResource(&image, 129));
    ASSERT_EQ(image.GetWidth(), 556);
    // A second load replaces the picture instead of adding to it.
    ASSERT_TRUE(LoadPngResource(&image, 130));
    EXPECT_EQ(image.GetWidth(), 527);
    EXPECT_EQ(image.GetHeight(), 7);
    ASSERT_TRUE(LoadPngResource(&image, 130));
    EXPECT_EQ(image.GetWidth(), 527);
    EXPECT_EQ(image.GetHeight(), 7);
    // An unknown id still empties what was there.
    EXPECT_FALSE(LoadPngResource(&image, 132));
    EXPECT_TRUE(image.IsNull());
}

TEST(LoadPngResource, ReportsSuccessButLeavesTheImageEmptyForBytesThatAreNoPng) {
    CImage image;
    ASSERT_TRUE(LoadPngResource(&image, 129));
    // The result tells only whether the id was found. 998 is found but cannot be decoded, so a
    // caller that needs pixels must also ask IsNull. The picture loaded before is gone as well,
    // just as with an unknown id.
    EXPECT_TRUE(LoadPngResource(&image, 998));
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetBPP(), 0);
}

TEST(LoadPngResource, PremultipliesEveryPixelOfAPictureByTruncation) {
    for (uint16_t id : {131, 152, 905}) {
        SCOPED_TRACE(id);
        // The same picture with straight alpha is the reference for every pixel of the
        // premultiplied one.
        const std::unique_ptr<QImage> straight = LoadPngImage(id);
        ASSERT_NE(straight, nullptr);
        CImage image;
        ASSERT_TRUE(LoadPngResource(&image, id));
        ASSERT_EQ(image.GetBPP(), 32);
        EXPECT_TRUE(image.HasAlpha());
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                const QColor s = straight->pixelColor(x, y);
                const Bgra p = PixelAt(image, x, y);
                ASSERT_EQ(p.a, s.alpha()) << x << "," << y;
                // Integer division cuts the fraction: 255 at alpha 127 gives 127, and 128 at alpha
                // 128 gives 64 (64.25 before the cut). Alpha itself is copied unchanged.
                ASSERT_EQ(p.r, s.red() * s.alpha() / 255) << x << "," << y;
                ASSERT_EQ(p.g, s.green() * s.alpha() / 255) << x << "," << y;
                ASSERT_EQ(p.b, s.blue() * s.alpha() / 255) << x << "," << y;
            }
        }
    }
}

struct PremultiplyCase {
    const char* name;
    Bgra before;
    Bgra after;
};

TEST(PremultiplyAlpha, FollowsTheTruncatingRule) {
    // Colours are in the order blue, green, red, alpha. The last case tells cutting from rounding:
    // 254 * 254 / 255 is 253.004 and gives 253, and 1 * 254 / 255 is 0.996 and gives 0, where
    // rounding would give 1.
    const PremultiplyCase cases[] = {
        {"half grey at half alpha", {128, 128, 128, 128}, {64, 64, 64, 128}},
        {"fully transparent", {200, 10, 255, 0}, {0, 0, 0, 0}},
        {"fully opaque", {12, 200, 99, 255}, {12, 200, 99, 255}},
        {"just below a whole step", {255, 254, 1, 254}, {254, 253, 0, 254}},
    };
    CImage image;
    // One column for each case and two equal rows, so that the step from row to row by the pitch
    // is tested too.
    ASSERT_TRUE(image.Create(static_cast<int>(std::size(cases)), 2));
    for (int y = 0; y < 2; ++y) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            uint8_t* p = image.GetBits() + static_cast<ptrdiff_t>(image.GetPitch()) * y + 4 * i;
            const Bgra& b = cases[i].before;
            p[0] = b.b, p[1] = b.g, p[2] = b.r, p[3] = b.a;
        }
    }
    // Works in place, so the expected values are compared with the same image that was filled
    // above.
    PremultiplyAlpha(image);
    for (int y = 0; y < 2; ++y) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const Bgra p = PixelAt(image, static_cast<int>(i), y);
            const Bgra& want = cases[i].after;
            EXPECT_EQ(p.b, want.b);
            EXPECT_EQ(p.g, want.g);
            EXPECT_EQ(p.r, want.r);
            EXPECT_EQ(p.a, want.a);
        }
    }
}

TEST(PremultiplyAlpha, LeavesPicturesOfFewerThan32BitsAlone) {
    CImage image;
    // RGB888 has 24 bits a pixel and no alpha byte. Treating it as four bytes a pixel would mix
    // neighbouring pixels.
    image.Attach(QImage(3, 1, QImage::Format_RGB888));
    image.Surface().fill(QColor(128, 64, 32));
    PremultiplyAlpha(image);
    EXPECT_EQ(image.Surface().pixelColor(1, 0), QColor(128, 64, 32));
}

TEST(CImageDraw, BlendsPremultipliedPixelsSourceOverAndScalesTheWholePicture) {
    CImage half;
    ASSERT_TRUE(LoadPngResource(&half, 905));  // red at alpha 127, 8 x 8
    QImage target(20, 4, QImage::Format_ARGB32_Premultiplied);
    target.fill(QColor(0, 0, 255));
    {
        // The painter lives in its own block because it must have finished before the target's
        // pixels are read.
        QPainter painter(&target);
        // The 8 x 8 picture is stretched over columns 2 to 17 and rows 0 to 1.
        ASSERT_TRUE(half.Draw(painter, 2, 0, 16, 2));
    }
    const QColor blended = target.pixelColor(10, 1);
    // Source over: red is the premultiplied 127, and the blue beneath keeps 255 * (255 - 127) /
    // 255 = 128. The tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(blended.red(), 127, 1);
    EXPECT_EQ(blended.green(), 0);
    EXPECT_NEAR(blended.blue(), 128, 1);
    // Columns 1 and 18 and row 2 lie just outside the drawn rectangle and must keep the
    // background; column 17 is the last one inside.
    EXPECT_EQ(target.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(target.pixelColor(18, 1), QColor(0, 0, 255));
    EXPECT_EQ(target.pixelColor(10, 2), QColor(0, 0, 255));
    EXPECT_NEAR(target.pixelColor(17, 0).red(), 127, 1);
}

}  // namespace
