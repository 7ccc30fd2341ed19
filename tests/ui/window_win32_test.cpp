// The Windows window's pictures and drawing: GDI+ decodes the program's PNG
// resources, the canvas shows the run's progress where the layout puts it, and
// the region gives the window its rounded face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/win32/windows_api.h"
#include "session/progress_view.h"
#include "ui/png_resource.h"
#include "ui/window_canvas.h"
#include "ui/window_layout.h"
#include "ui/window_shape_win32.h"

namespace {

// Picture support runs from before a suite's first test until after its last. The hooks are
// static, so WindowCanvas inherits them and its SetUp can already decode pictures; images held by
// a fixture are gone before support stops.
class WindowPictures : public testing::Test {
protected:
    static void SetUpTestSuite() { platform::StartPictureSupport(); }
    static void TearDownTestSuite() { platform::StopPictureSupport(); }
};

// Packs the bytes at (x, y) as 0xAARRGGBB. The image must hold 4 bytes per pixel and the point
// must lie inside it, since neither is checked.
uint32_t PixelAt(const CImage& image, int x, int y) {
    const uint8_t* pixel = image.GetBits() + y * image.GetPitch() + 4 * x;
    // Without the cast, an alpha of 128 or more would be shifted into the sign bit of an int.
    return pixel[0] | pixel[1] << 8 | pixel[2] << 16 | static_cast<uint32_t>(pixel[3]) << 24;
}

TEST_F(WindowPictures, EveryPictureDecodesInItsSizeWithPremultipliedColours) {
    struct Picture {
        uint16_t id;
        int width, height;
    };
    std::vector<Picture> pictures = {
        {kBackgroundPicture, 556, 382}, {kBarBackPicture, 527, 7}, {kBarFillPicture, 527, 7}};
    // A button's four state pictures share one rectangle, so each must match its size exactly.
    for (const ButtonLayout& button : kButtonLayouts)
        for (uint16_t id : {button.normal, button.pressed, button.hover, button.disabled})
            pictures.push_back({id, button.rect.Width(), button.rect.Height()});
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.id);
        CImage image;
        ASSERT_TRUE(LoadPngResource(&image, picture.id));
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), picture.width);
        EXPECT_EQ(image.GetHeight(), picture.height);
        // Without an alpha channel the fourth byte gives no bound for the colours.
        if (!image.HasAlpha()) continue;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const uint32_t pixel = PixelAt(image, x, y);
                const uint32_t alpha = pixel >> 24;
                // Premultiplied colours never exceed their alpha: full red at alpha 128 is stored
                // as 128, while a straight 255 would fail here.
                ASSERT_LE(pixel & 0xFF, alpha) << x << "," << y;
                ASSERT_LE(pixel >> 8 & 0xFF, alpha) << x << "," << y;
                ASSERT_LE(pixel >> 16 & 0xFF, alpha) << x << "," << y;
            }
    }
}

TEST_F(WindowPictures, AnUnknownIdOrNoImageLoadsNothing) {
    CImage image;
    EXPECT_FALSE(LoadPngResource(&image, 132));
    EXPECT_TRUE(image.IsNull());
    // The id is a valid one here, so only the missing image can make the load fail.
    EXPECT_FALSE(LoadPngResource(nullptr, kBackgroundPicture));
}

class WindowCanvas : public WindowPictures {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadPngResource(&m_background, kBackgroundPicture));
        ASSERT_TRUE(LoadPngResource(&m_barBack, kBarBackPicture));
        ASSERT_TRUE(LoadPngResource(&m_barFill, kBarFillPicture));
    }

    // The canvas as the window paints it for view.
    const CImage& Compose(const ProgressView& view, CImage& canvas) {
        // The caller owns the canvas, so two compositions can exist side by side for a comparison.
        EXPECT_TRUE(canvas.Create(kNominalWidth, kNominalHeight));
        EXPECT_TRUE(ComposeCanvas(canvas, {&m_background, &m_barBack, &m_barFill}, view));
        ::GdiFlush();
        // GDI may batch its drawing; after the flush PixelAt can read the finished bits directly.
        return canvas;
    }

    // The columns where two canvases differ within rows top to bottom (exclusive).
    static std::pair<int, int> ChangedColumns(const CImage& a, const CImage& b, int top,
                                              int bottom) {
        // Both stay -1 when no pixel differs.
        int first = -1;
        int last = -1;
        // The mask drops the alpha byte, so only colour differences count. Both canvases must have
        // the same size.
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                if ((PixelAt(a, x, y) & 0xFFFFFF) != (PixelAt(b, x, y) & 0xFFFFFF)) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
        return {first, last};
    }

    CImage m_background;
    CImage m_barBack;
    CImage m_barFill;
};

TEST_F(WindowCanvas, TheFillCoversTheDoneShareOfTheTrack) {
    ProgressView none;
    // Both views share this value, so the percentage is their only difference.
    none.pendingFiles = 4;
    ProgressView half = none;
    half.percent = 50;
    CImage empty;
    CImage filled;
    const auto [first, last] =
        ChangedColumns(Compose(none, empty), Compose(half, filled), kBarOrigin.y, kBarOrigin.y + 7);
    EXPECT_EQ(first, kBarOrigin.x);
    // 50 % of the 527-pixel fill is squeezed into its first 263 pixels.
    EXPECT_LE(last, kBarOrigin.x + 263 - 1);
    // With 263 columns the last is at offset 262; up to two faint columns at the end may go
    // unnoticed, so 260 still passes.
    EXPECT_GE(last, kBarOrigin.x + 263 - 3);
}

TEST_F(WindowCanvas, TheByteCounterIsDrawnRightAlignedInItsBoxOnlyWithATotal) {
    ProgressView noTotal;
    noTotal.pendingFiles = 5;
    noTotal.bytesDone = 1536;
    ProgressView withTotal = noTotal;
    // This is 3 GiB, more than a signed 32-bit integer holds.
    withTotal.bytesTotal = 3221225472u;
    CImage without;
    CImage with;
    const auto [first, last] =
        ChangedColumns(Compose(noTotal, without), Compose(withTotal, with), 0, kNominalHeight);
    ASSERT_GE(first, 0) << "no counter was drawn";
    EXPECT_GT(first, kByteCounterBox.left + 50);
    EXPECT_LT(last, kByteCounterBox.right);
    // The right edge is exclusive, so the box's last column is right - 1 and at most three blank
    // columns may follow the ink.
    EXPECT_GE(last, kByteCounterBox.right - 4);
    // The column checks cover the full height; these two rule out changes above and below the box.
    EXPECT_EQ(ChangedColumns(without, with, 0, kByteCounterBox.top).first, -1);
    EXPECT_EQ(ChangedColumns(without, with, kByteCounterBox.bottom, kNominalHeight).first, -1);
}

TEST(WindowShape, LeavesTheFaceWithItsCornerPixelsCut) {
    HRGN region = RoundedWindowRegion(kNominalWidth, kNominalHeight);
    ASSERT_NE(region, nullptr);
    struct Point {
        int x, y;
        bool inside;
    };
    // The four corner pixels, such as (4, 4), lie outside while their tested neighbours lie
    // inside. Columns 3 and 553 and row 374 are just beyond the face.
    const Point points[] = {{4, 4, false},   {5, 4, true},      {4, 5, true},     {3, 10, false},
                            {552, 4, false}, {551, 4, true},    {553, 10, false}, {4, 373, false},
                            {4, 372, true},  {552, 373, false}, {551, 373, true}, {100, 374, false},
                            {278, 200, true}};
    // EXPECT lets the loop go on after a mismatch, so the region is still deleted.
    for (const Point& point : points)
        EXPECT_EQ(::PtInRegion(region, point.x, point.y) != FALSE, point.inside)
            << point.x << "," << point.y;
    ::DeleteObject(region);
}

}  // namespace
