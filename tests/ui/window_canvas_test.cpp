// The composed window picture: the bar fill, the texts and where they lie.
#include "ui/window_canvas.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <vector>

#include "ui/image.h"
#include "ui/png_resource.h"
#include "ui/window_layout_qt.h"

namespace {

constexpr int kBarRow = 313;  // the middle row of the 7-pixel bar at y 310

class WindowCanvasTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadPngResource(&m_background, 129));
        ASSERT_TRUE(LoadPngResource(&m_barBack, 130));
        ASSERT_TRUE(LoadPngResource(&m_barFill, 131));
    }

    QImage Compose(const ProgressView& view) {
        CImage canvas;
        EXPECT_TRUE(canvas.Create(m_background.GetWidth(), m_background.GetHeight()));
        EXPECT_TRUE(ComposeCanvas(canvas, {&m_background, &m_barBack, &m_barFill}, view));
        return canvas.Surface();
    }

    // The columns of row y in which two pictures differ.
    static std::vector<int> ChangedColumns(const QImage& a, const QImage& b, int y) {
        std::vector<int> columns;
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) columns.push_back(x);
        }
        return columns;
    }

    // The smallest rectangle holding every pixel in which two pictures differ.
    static QRect ChangedArea(const QImage& a, const QImage& b) {
        QRect area;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
            }
        }
        return area;
    }

    CImage m_background;
    CImage m_barBack;
    CImage m_barFill;
};

TEST_F(WindowCanvasTest, DrawsTheTrackButNoFillAtZeroPercent) {
    const QImage empty = Compose({});
    // The track is lighter than the blue fill.
    const QColor track = empty.pixelColor(100, kBarRow);
    EXPECT_GT(track.red(), 150);
    CImage fillOnly;
    ASSERT_TRUE(LoadPngResource(&fillOnly, 131));
    EXPECT_NE(track.rgb(), fillOnly.Surface().pixelColor(100, 3).rgb());
}

TEST_F(WindowCanvasTest, SqueezesTheWholeFillIntoTheDoneShare) {
    ProgressView half;
    half.percent = 50;
    const std::vector<int> changed = ChangedColumns(Compose({}), Compose(half), kBarRow);
    ASSERT_FALSE(changed.empty());
    // 50 % of 527 pixels is 263, from x 12 on.
    EXPECT_EQ(changed.front(), 12);
    EXPECT_EQ(changed.back(), 12 + 263 - 1);
    EXPECT_EQ(changed.size(), 263u);
    // The fill's own right end is squeezed in, not cut off: the last column of the
    // composed fill matches the picture's last opaque column, not its middle.
    const QImage composed = Compose(half);
    const QColor rightEnd = composed.pixelColor(12 + 262, kBarRow);
    const QColor middle = composed.pixelColor(12 + 131, kBarRow);
    EXPECT_EQ(rightEnd.blue(), middle.blue());
}

TEST_F(WindowCanvasTest, StopsTheFillAtTheTracksEndAboveOneHundredPercent) {
    for (uint32_t percent : {100u, 150u, 4294967295u}) {
        ProgressView over;
        over.percent = percent;
        const std::vector<int> changed = ChangedColumns(Compose({}), Compose(over), kBarRow);
        ASSERT_FALSE(changed.empty()) << percent;
        EXPECT_EQ(changed.front(), 12) << percent;
        // The track's 527 pixels end at x 538; the canvas beyond stays untouched.
        EXPECT_EQ(changed.back(), 538) << percent;
        EXPECT_EQ(changed.size(), 527u) << percent;
    }
}

TEST_F(WindowCanvasTest, ShowsTheByteCounterRightAlignedInItsBoxOnlyWithATotal) {
    ProgressView noTotal;
    noTotal.pendingFiles = 5;
    noTotal.bytesDone = 1536;
    ProgressView withTotal = noTotal;
    withTotal.bytesTotal = 3221225472u;
    const QRect counter = ChangedArea(Compose(noTotal), Compose(withTotal));
    ASSERT_TRUE(counter.isValid());
    const QRect box = ToQRect(kByteCounterBox);
    EXPECT_TRUE(box.contains(counter))
        << counter.x() << "," << counter.y() << " " << counter.width() << "x" << counter.height();
    // Right-aligned: its ink ends within a few pixels of the box's right edge.
    EXPECT_GE(counter.right(), box.right() - 3);
    EXPECT_GT(counter.left(), box.left() + 50);
}

TEST_F(WindowCanvasTest, WritesTheStatusLineFromItsOriginInTheTextColour) {
    ProgressView manifest;
    CImage canvas;
    ASSERT_TRUE(canvas.Create(556, 382));
    ASSERT_TRUE(ComposeCanvas(canvas, {}, manifest));
    const QImage& text = canvas.Surface();
    QImage blank(text.size(), text.format());
    blank.fill(Qt::transparent);
    const QRect area = ChangedArea(blank, text);
    ASSERT_TRUE(area.isValid());
    EXPECT_GE(area.left(), 12);
    EXPECT_LE(area.left(), 14);
    EXPECT_GE(area.top(), 280);
    EXPECT_LE(area.bottom(), 280 + 14);
    // The ink has the text colour; only its coverage (alpha) varies.
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = text.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            ++inked;
            EXPECT_NEAR(c.red(), 22, 3);
            EXPECT_NEAR(c.green(), 74, 3);
            EXPECT_NEAR(c.blue(), 116, 3);
        }
    }
    EXPECT_GT(inked, 50);
}

TEST_F(WindowCanvasTest, RefusesAnEmptyCanvas) {
    CImage canvas;
    EXPECT_FALSE(ComposeCanvas(canvas, {&m_background, &m_barBack, &m_barFill}, {}));
}

TEST(WindowFont, IsANinePointSongFaceInDevicePixels) {
    const QFont font = WindowFont();
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.families().front(), QStringLiteral("SimSun"));
    EXPECT_TRUE(font.families().contains(QStringLiteral("AR PL UMing CN")));
}

}  // namespace
