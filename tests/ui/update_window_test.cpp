// The update window as the user meets it: its layout and shape, what it paints,
// its keys and buttons, dragging, and its tray icon. The run's manifest request
// stalls on a local server, so the window stays in its first phase throughout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"
#include "ui/trans_btn.h"
#include "ui/veltrin_dlg.h"
#include "ui/window_canvas.h"
#include "ui/window_shape_qt.h"

namespace {

class UpdateWindowTest : public testing::Test {
protected:
    // The order matters: the route and the server variable must stand before the window is made,
    // because Create starts the run that asks for the manifest. Message boxes go to m_messages, so
    // none can block a test. SetUp returns once the window is exposed and the server has seen a
    // request.
    void SetUp() override {
        testsupport::CannedReply stalled;
        stalled.body = std::string(4096, 'x');
        // No byte of the body is sent, so the manifest never arrives.
        stalled.stallAfter = 0;
        m_server.Route("/download/Quilloupdate/update.xml", {stalled});
        setenv("VELTRIN_UPDATE_SERVER", m_server.Origin().c_str(), 1);
        platform::SetMessageBoxPresenter(
            [this](const std::string&, const std::string& text) { m_messages.push_back(text); });
        m_window = std::make_unique<CVeltrinDlg>(m_program.Path());
        m_window->Create();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(10)));
    }

    // The window goes first, while the presenter and the server it may use are still there. The
    // presenter is then removed because it holds a pointer to this fixture. A message that a test
    // did not expect makes the test fail here.
    void TearDown() override {
        m_window.reset();
        platform::SetMessageBoxPresenter({});
        unsetenv("VELTRIN_UPDATE_SERVER");
        EXPECT_TRUE(m_messages.empty());
    }

    // An ended run has both closed the dialog and taken it off the screen; a hidden window alone
    // does not count.
    bool Ended() const { return !m_window->IsWindow() && !m_window->isVisible(); }

    // The cursor goes over the button first, as the user's does.
    void Click(CTransBtn& button) {
        QTest::mouseMove(&button, button.rect().center());
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
        QApplication::processEvents();
    }

    testsupport::FaultServer m_server;
    TempFolder m_program;
    std::vector<std::string> m_messages;
    // Declared last, so it is destroyed before the server, the folder and the messages it works
    // with.
    std::unique_ptr<CVeltrinDlg> m_window;
};

TEST_F(UpdateWindowTest, IsACaptionlessWindowSizedToItsBackground) {
    EXPECT_EQ(m_window->size(), QSize(556, 382));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("QuilloGameVeltrin程序"));
    EXPECT_TRUE(m_window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(m_window->isWindow());
    EXPECT_FALSE(m_window->windowIcon().isNull());
    EXPECT_EQ(m_window->mask(), RoundedWindowRegion(556, 382));
}

TEST_F(UpdateWindowTest, PlacesEachButtonOnItsRectangle) {
    // The edges are left, top, right and bottom. Their differences match the sizes of the button
    // pictures: 533 - 524 = 9 by 24 - 15 = 9 for the close button, and 520 - 436 = 84 by 355 - 327
    // = 28 for the tray button.
    const struct {
        CTransBtn* button;
        QRect rect;
    } buttons[] = {
        {&m_window->m_btnClose, RectFromEdges(524, 15, 533, 24)},
        {&m_window->m_btnMinimize, RectFromEdges(499, 18, 510, 20)},
        {&m_window->m_btnToTray, RectFromEdges(436, 327, 520, 355)},
        {&m_window->m_btnCancelUpdate, RectFromEdges(20, 332, 68, 344)},
    };
    for (const auto& [button, rect] : buttons) {
        EXPECT_EQ(button->parentWidget(), m_window.get());
        EXPECT_EQ(button->geometry(), rect);
        EXPECT_TRUE(button->isVisible());
        // SetUp leaves the window with no button in its hover state.
        EXPECT_FALSE(button->IsHover());
    }
}

TEST_F(UpdateWindowTest, PaintsTheRunAsItsProgressStands) {
    // Five files of 400 bytes, all in flight at once, each stalling halfway; the
    // window names the one started last.
    std::string manifest = "<root>";
    for (int i = 0; i < 5; ++i) {
        const std::string name = "u" + std::to_string(i) + ".dat";
        manifest += "<item name=\"" + name + "\" size=\"400\" version=\"1\"/>";
        testsupport::CannedReply halfway;
        halfway.body = std::string(400, 'x');
        // Each file stops at 200 of its 400 bytes, so the run comes to rest at 5 * 200 = 1000
        // bytes and the picture can be compared without a race.
        halfway.stallAfter = 200;
        m_server.Route("/download/Quilloupdate/" + name, {halfway});
    }
    manifest += "</root>";
    // The manifest is handed over directly because the one on the server stalls.
    m_window->Run().ProcessManifest(reinterpret_cast<const uint8_t*>(manifest.data()),
                                    static_cast<uint32_t>(manifest.size()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_window->Run().Progress().bytesDone == 1000; }, 20000));

    // The state the window should have reached: 1000 of 2000 bytes is 50 percent, with five files
    // pending and none done. The name expected is u0.dat, the first item of the manifest.
    ProgressView view;
    view.percent = 50;
    view.pendingFiles = 5;
    view.filesDone = 0;
    view.currentFileName = "u0.dat";
    view.bytesDone = 1000;
    view.bytesTotal = 2000;
    CImage expected;
    ASSERT_TRUE(expected.Create(556, 382));
    // The expected canvas is composed from the window's own pictures, so a difference points to
    // the state it was painted from or to a paint that did not happen.
    ASSERT_TRUE(ComposeCanvas(
        expected, {&m_window->m_imgBackground, &m_window->m_imgBarBack, &m_window->m_imgBarFill},
        view));
    // Paints are spaced while progress streams in; the last state still reaches
    // the window by itself.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_window->m_imgCanvas.Surface() == expected.Surface(); }, 5000));

    // What reaches the screen beside the buttons is the canvas.
    const QImage shown = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both pictures are brought to the same format without alpha, so that their pixel values can
    // be compared directly.
    const QImage canvas = expected.Surface().convertToFormat(QImage::Format_RGB32);
    // Points clear of the four button rectangles, since the buttons paint over the canvas.
    for (const QPoint& at : {QPoint(100, 313), QPoint(300, 313), QPoint(30, 286), QPoint(450, 200),
                             QPoint(460, 290)}) {
        EXPECT_EQ(shown.pixel(at), canvas.pixel(at)) << at.x() << "," << at.y();
    }
}

TEST_F(UpdateWindowTest, EndsOnEscapeAndIgnoresEnter) {
    // Both Enter keys come before Escape, because Escape ends the run and nothing could be checked
    // after it.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTest::keyClick(m_window.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_window->IsWindow());
    EXPECT_TRUE(m_window->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(Ended());
}

TEST_F(UpdateWindowTest, EndsOnTheSystemsCloseCommand) {
    m_window->close();
    EXPECT_TRUE(Ended());
}

TEST_F(UpdateWindowTest, EndsThroughEitherCancellingButton) {
    Click(m_window->m_btnClose);
    EXPECT_TRUE(Ended());
    // An ended window cannot show what the second button does, so the fixture is taken down and
    // built again by hand. This also checks that the first ending raised no message.
    TearDown();
    SetUp();
    Click(m_window->m_btnCancelUpdate);
    EXPECT_TRUE(Ended());
}

TEST_F(UpdateWindowTest, MinimisesWithoutEnding) {
    Click(m_window->m_btnMinimize);
    EXPECT_TRUE(m_window->windowState() & Qt::WindowMinimized);
    // Minimising must leave the run going, unlike the two cancelling buttons.
    EXPECT_TRUE(m_window->IsWindow());
}

TEST_F(UpdateWindowTest, CarriesItsIconInTheTray) {
    EXPECT_TRUE(m_window->m_trayIcon.IsAdded());
    EXPECT_EQ(m_window->m_trayIcon.IconId(), CSystemTrayIcon::kIconId);
    EXPECT_EQ(m_window->m_trayIcon.ToolTip(), QStringLiteral("QuilloGameVeltrin程序"));
}

// The offscreen desktop has no tray, like stock GNOME: hiding there would leave
// the window unreachable, so the button minimises it. (The hiding itself, where a
// tray exists, is shown by the whole-program tests on an X server with a tray.)
TEST_F(UpdateWindowTest, WithoutATrayTheHideButtonMinimises) {
    // The rest holds only on a desktop without a tray, so the test stops here on any other.
    ASSERT_FALSE(m_window->m_trayIcon.IsTrayAvailable());
    Click(m_window->m_btnToTray);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(m_window->IsWindow());
}

TEST_F(UpdateWindowTest, EveryActivationOfTheTrayIconBringsTheWindowBack) {
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool bringsBack;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::MiddleClick, true},
        {QSystemTrayIcon::Context, false},
    };
    for (const auto& c : cases) {
        // Each round starts hidden, so a visible window can only come from the activation.
        m_window->hide();
        // Notify returns 1 for the context reason too, so its result does not tell whether the
        // window came back.
        EXPECT_EQ(m_window->m_trayIcon.Notify(c.reason), 1);
        EXPECT_EQ(m_window->isVisible(), c.bringsBack) << c.reason;
        if (!c.bringsBack) continue;
        EXPECT_FALSE(m_window->windowState() & Qt::WindowMinimized) << c.reason;
        // The native window handle is null until the window has been created natively, and the
        // next check goes through it.
        ASSERT_NE(m_window->windowHandle(), nullptr);
        // A window brought to the front must not be left above all others for good.
        EXPECT_FALSE(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint) << c.reason;
    }
}

TEST_F(UpdateWindowTest, AMessageBringsAHiddenOrMinimisedWindowBackFirst) {
    for (bool minimised : {false, true}) {
        if (minimised)
            m_window->showMinimized();
        else
            m_window->hide();
        // Stays false when no message comes at all, so the check below also fails if the empty
        // manifest is passed over in silence.
        bool shownNormally = false;
        // Looks at the window at the very moment the message would appear. It also keeps the
        // message out of m_messages, which TearDown wants empty.
        platform::SetMessageBoxPresenter([&](const std::string&, const std::string&) {
            shownNormally =
                m_window->isVisible() && !(m_window->windowState() & Qt::WindowMinimized);
        });
        // An empty manifest is reported to the player.
        m_window->Run().ProcessManifest(nullptr, 0);
        EXPECT_TRUE(shownNormally) << (minimised ? "minimised" : "hidden");
    }
    // The presenter set in the loop refers to a variable that is gone after its round, so the
    // fixture's own is put back before anything else can raise a message.
    platform::SetMessageBoxPresenter(
        [this](const std::string&, const std::string& text) { m_messages.push_back(text); });
}

TEST_F(UpdateWindowTest, MovesWhenDraggedAboveRow250Only) {
    // 249 and 250 are the two sides of the limit: the last row that drags the window and the first
    // that does not.
    const struct {
        int y;
        bool moves;
    } cases[] = {{249, true}, {250, false}, {10, true}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        const QPoint before = m_window->pos();
        QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, c.y));
        QTest::mouseMove(m_window.get(), QPoint(130, c.y + 20));
        // Released at the same point relative to the window. The total must still be exactly (30,
        // 20), so the release adds nothing to the move.
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, c.y + 20));
        QApplication::processEvents();
        EXPECT_EQ(m_window->pos(), c.moves ? before + QPoint(30, 20) : before);
        // A press gives the window the focus in the rows that do not drag it, too.
        EXPECT_TRUE(m_window->hasFocus());
    }
}

TEST(RoundedWindowRegion, LeavesTheFaceFromFourToWidthLessThreeWithRoundedCorners) {
    const QRegion region = RoundedWindowRegion(556, 382);
    // For 556 x 382 the region spans columns 4 to 552 (556 - 3 is the first one outside) and rows
    // 4 to 373. The rounding takes the outermost corner pixels: (4, 4) is out while (5, 4) and (4,
    // 5) are in, and (552, 373) is out while (551, 373) is in.
    const struct {
        QPoint at;
        bool inside;
    } cases[] = {
        {{5, 4}, true},     {{4, 5}, true},      {{552, 373}, false}, {{551, 373}, true},
        {{4, 4}, false},    {{3, 100}, false},   {{552, 100}, true},  {{553, 100}, false},
        {{100, 373}, true}, {{100, 374}, false}, {{100, 3}, false},   {{278, 190}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(region.contains(c.at), c.inside) << c.at.x() << "," << c.at.y();
    }
}

}  // namespace
