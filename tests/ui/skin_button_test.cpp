// The skinned button's faces in each state, driven by mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

#include "ui/trans_btn.h"

namespace {

// Test pictures: 901 red, 902 green, 903 blue, 904 grey (all opaque), 905 red at
// alpha 127; the background under the button is a plain colour.
constexpr uint16_t kRed = 901, kGreen = 902, kBlue = 903, kGrey = 904, kHalfRed = 905;
// An id without a picture, used to leave out one face of a skin.
constexpr uint16_t kMissing = 0;
const QColor kBackground(0, 0, 255);

// The faces a test can expect. Flat is the plain button colour of the palette, seen where a needed
// picture is missing.
enum class Look { Normal, Pressed, Hover, Disabled, Flat };

// A window with one skinned button at (20, 20, 40, 20) over a plain background.
class SkinButtonTest : public testing::Test {
protected:
    // Builds a fresh window that is not shown yet; Skin shows it. Both child widgets belong to the
    // window and are deleted with it. FillsAMissingFaceWithTheButtonColour also calls this by hand
    // for each of its cases.
    void SetUp() override {
        m_window = std::make_unique<QWidget>();
        m_window->setGeometry(100, 100, 120, 80);
        m_button = new CTransBtn(m_window.get());
        m_button->setGeometry(kButtonRect);
        // A second widget that can take the keyboard focus away from the button.
        m_other = new QWidget(m_window.get());
        m_other->setGeometry(80, 50, 30, 20);
        m_other->setFocusPolicy(Qt::StrongFocus);
        // The background has the size of the whole window, and kButtonRect picks out the part that
        // lies under the button.
        QImage background(120, 80, QImage::Format_ARGB32_Premultiplied);
        background.fill(kBackground);
        m_background = background;
        // Park the cursor away from the button before the window shows.
        QCursor::setPos(m_window->mapToGlobal(QPoint(5, 5)));
    }

    // Gives the button its four pictures and then shows the window, so each test calls this before
    // it sends events or reads a face. The window is activated because the focus test needs an
    // active window.
    void Skin(uint16_t normal, uint16_t pressed, uint16_t hover, uint16_t disabled) {
        EXPECT_EQ(m_button->SetPngSkin(m_background, normal, pressed, hover, disabled, kButtonRect),
                  1);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QApplication::processEvents();
    }

    // Moves the cursor over the window with no button held, as the window system
    // reports it: enter, leave and move events reach the widgets under it.
    void HoverAt(QPoint windowPoint) {
        QCursor::setPos(m_window->mapToGlobal(windowPoint));
        QApplication::processEvents();
    }

    // With the left button held on the button, the moves go to it (it holds the
    // capture); the cursor goes along.
    void DragTo(QPoint windowPoint) {
        const QPoint global = m_window->mapToGlobal(windowPoint);
        QCursor::setPos(global);
        // A move event has no button of its own, hence NoButton; LeftButton among the held buttons
        // is what makes it a drag. The position is given relative to the button and may lie
        // outside it.
        QMouseEvent move(QEvent::MouseMove, m_button->mapFromGlobal(QPointF(global)),
                         QPointF(global), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_button, &move);
        QApplication::processEvents();
    }

    // Renders the button and reads its centre pixel. One pixel is enough to tell the faces apart
    // because the test pictures are plain. Waiting events are handled first, so that a change of
    // state just caused is already in the picture.
    QColor FaceColour() {
        QApplication::processEvents();
        const QImage face = m_button->grab().toImage();
        return face.pixelColor(face.width() / 2, face.height() / 2);
    }

    // The colours of test pictures 901 to 904, as the tests pass them to Skin in the order red,
    // green, blue, grey.
    static QColor Expected(Look look) {
        switch (look) {
            case Look::Normal:
                return QColor(255, 0, 0);
            case Look::Pressed:
                return QColor(0, 255, 0);
            case Look::Hover:
                return QColor(0, 0, 255);
            case Look::Disabled:
                return QColor(128, 128, 128);
            case Look::Flat:
                return QApplication::palette().color(QPalette::Button);
        }
        return {};
    }

    // Points in window coordinates. QTest's mouse calls want positions relative to the button, so
    // the tests subtract its corner: (30, 30) - (20, 20) is (10, 10).
    const QPoint kInside{30, 30};
    const QPoint kOutside{10, 60};
    const QRect kButtonRect{20, 20, 40, 20};
    std::unique_ptr<QWidget> m_window;
    CTransBtn* m_button = nullptr;
    QWidget* m_other = nullptr;
    QImage m_background;
};

TEST_F(SkinButtonTest, ShowsTheNormalFaceWhileTheCursorIsAway) {
    Skin(kRed, kGreen, kBlue, kGrey);
    EXPECT_EQ(FaceColour(), Expected(Look::Normal));
    EXPECT_FALSE(m_button->IsHover());
}

TEST_F(SkinButtonTest, ShowsTheHoverFaceUntilTheCursorLeaves) {
    Skin(kRed, kGreen, kBlue, kGrey);
    HoverAt(kInside);
    EXPECT_TRUE(m_button->IsHover());
    EXPECT_EQ(FaceColour(), Expected(Look::Hover));
    // A move inside the button must not end the hover.
    HoverAt(kInside + QPoint(3, 0));
    EXPECT_TRUE(m_button->IsHover());
    HoverAt(kOutside);
    EXPECT_FALSE(m_button->IsHover());
    EXPECT_EQ(FaceColour(), Expected(Look::Normal));
}

TEST_F(SkinButtonTest, FollowsTheCursorWhileHeldAndClicksOnlyWhenReleasedOverIt) {
    Skin(kRed, kGreen, kBlue, kGrey);
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    HoverAt(kInside);
    QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier, kInside - kButtonRect.topLeft());
    EXPECT_TRUE(m_button->IsButtonDown());
    EXPECT_TRUE(m_button->HoldsCapture());
    // Pressing ends the hover state although the cursor is still over the button, so the pressed
    // face is not hidden by the hover face.
    EXPECT_FALSE(m_button->IsHover());
    EXPECT_EQ(FaceColour(), Expected(Look::Pressed));

    DragTo(kOutside);  // held outside
    // isDown follows the cursor while the button is held: false outside, true again on return. The
    // capture stays through all of this, which is what lets the button see moves beyond its edge.
    EXPECT_FALSE(m_button->isDown());
    EXPECT_EQ(FaceColour(), Expected(Look::Normal));
    DragTo(kInside);
    EXPECT_TRUE(m_button->isDown());
    EXPECT_EQ(FaceColour(), Expected(Look::Pressed));
    DragTo(kOutside);
    EXPECT_EQ(FaceColour(), Expected(Look::Normal));

    // kOutside becomes (-10, 40) relative to the button. A release there gives up the capture
    // without a click.
    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier,
                        m_button->mapFromGlobal(m_window->mapToGlobal(kOutside)));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(m_button->IsButtonDown());
    EXPECT_FALSE(m_button->HoldsCapture());

    HoverAt(kInside);
    // A full click after the abandoned one shows that no state was left over from the drag.
    QTest::mouseClick(m_button, Qt::LeftButton, Qt::NoModifier, kInside - kButtonRect.topLeft());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(m_button->HoldsCapture());
}

TEST_F(SkinButtonTest, TakesADoubleClickAsASecondPress) {
    Skin(kRed, kGreen, kBlue, kGrey);
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    HoverAt(kInside);
    const QPoint at = kInside - kButtonRect.topLeft();
    // The window system reports a double click as press, release, double click,
    // release.
    QTest::mouseClick(m_button, Qt::LeftButton, Qt::NoModifier, at);
    // On a widget this sends the double-click event alone, with no release. The button therefore
    // stays down until the release below, which brings the second click.
    QTest::mouseDClick(m_button, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(m_button->IsButtonDown());
    EXPECT_EQ(FaceColour(), Expected(Look::Pressed));
    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(m_button->IsButtonDown());
}

TEST_F(SkinButtonTest, ReleasesTheCaptureWhenTheFocusGoesWhileHeld) {
    Skin(kRed, kGreen, kBlue, kGrey);
    HoverAt(kInside);
    QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier, kInside - kButtonRect.topLeft());
    ASSERT_TRUE(m_button->HoldsCapture());
    // The button must have the focus before it can lose it to the other widget.
    m_button->setFocus(Qt::MouseFocusReason);
    m_other->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(m_button->HoldsCapture());
    EXPECT_FALSE(m_button->IsButtonDown());
    EXPECT_FALSE(m_button->isDown());
    // The cursor is still over the button here, yet the normal face returns, not the hover one.
    EXPECT_EQ(FaceColour(), Expected(Look::Normal));
}

TEST_F(SkinButtonTest, ShowsTheDisabledFaceAndNoHover) {
    Skin(kRed, kGreen, kBlue, kGrey);
    // Disabled before the cursor arrives; the disabled face must win over the hover face.
    m_button->setEnabled(false);
    HoverAt(kInside);
    EXPECT_EQ(FaceColour(), Expected(Look::Disabled));
}

// One skin with a face left out, and the state to bring the button into. hover is the picture id,
// while hover_ says whether the cursor goes over the button.
struct MissingFaceCase {
    const char* name;
    uint16_t normal, pressed, hover, disabled;
    bool disable;
    bool press;
    bool hover_;
    Look look;
};

TEST_F(SkinButtonTest, FillsAMissingFaceWithTheButtonColour) {
    // A missing face is normally filled with the button colour, but a missing hover face falls
    // back to the normal one. A missing normal face gives the flat colour even when the cursor is
    // over the button and a hover picture exists.
    const MissingFaceCase cases[] = {
        {"disabled face missing", kRed, kGreen, kBlue, kMissing, true, false, false, Look::Flat},
        {"pressed face missing", kRed, kMissing, kBlue, kGrey, false, true, false, Look::Flat},
        {"normal face missing, hover present", kMissing, kGreen, kBlue, kGrey, false, false, true,
         Look::Flat},
        {"hover face missing", kRed, kGreen, kMissing, kGrey, false, false, true, Look::Normal},
    };
    for (const MissingFaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has no TearDown of its own, so this call does nothing. The old window goes,
        // with its button, when SetUp assigns a new one to m_window, and m_button and m_other are
        // then set anew.
        TearDown();
        SetUp();
        Skin(c.normal, c.pressed, c.hover, c.disabled);
        m_button->setEnabled(!c.disable);
        if (c.hover_) HoverAt(kInside);
        if (c.press) {
            HoverAt(kInside);
            QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier,
                              kInside - kButtonRect.topLeft());
        }
        EXPECT_EQ(FaceColour(), Expected(c.look));
        // Lets go of the button, and with it the capture, before the next round replaces the
        // window.
        if (c.press) {
            QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier,
                                kInside - kButtonRect.topLeft());
        }
    }
}

TEST_F(SkinButtonTest, ComposesAFaceOverTheBackgroundUnderTheButton) {
    // The same picture serves for all four faces, so the result does not depend on the button's
    // state.
    Skin(kHalfRed, kHalfRed, kHalfRed, kHalfRed);
    const QColor face = FaceColour();
    // Red 255 at alpha 127 over blue 255 gives red 127 and blue 255 * 128 / 255 = 128, give or
    // take 1 for rounding.
    EXPECT_NEAR(face.red(), 127, 1);
    EXPECT_EQ(face.green(), 0);
    EXPECT_NEAR(face.blue(), 128, 1);
    // Every pixel of the button is covered; the picture is scaled to it.
    const QImage grabbed = m_button->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(0, 0), face);
    EXPECT_EQ(grabbed.pixelColor(grabbed.width() - 1, grabbed.height() - 1), face);
}

TEST_F(SkinButtonTest, TakesItsBackgroundOnlyWhenSkinned) {
    Skin(kHalfRed, kHalfRed, kHalfRed, kHalfRed);
    const QColor before = FaceColour();
    // Filling the test's image does not reach the button. Only another SetPngSkin brings the white
    // in, which lifts green from 0 to about 128.
    m_background.fill(Qt::white);
    EXPECT_EQ(FaceColour(), before);
    m_button->SetPngSkin(m_background, kHalfRed, kHalfRed, kHalfRed, kHalfRed, kButtonRect);
    EXPECT_NE(FaceColour(), before);
}

}  // namespace
