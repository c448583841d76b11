// The program on the desktops users have: the bare X server, openbox and xfwm4 (window managers
// over X11) and weston (a Wayland compositor; the program runs on it natively). On each: the panel
// at its design size, the about box an ellipse centred over the panel whose corners show what lies
// beneath, the full-screen pattern above a window that asks to stay on top, the keys and Esc, a
// sound server lost mid-session with its message centred over a pattern that stays full screen,
// and not a word on standard error. Besides: two screens (the pattern goes full screen on the
// one that shows the panel) and two copies started for one folder.
#include "tests/e2e/SessionFixture.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <cstdlib>
#include <ostream>

namespace {

using namespace e2e;

const Place kAbout = PanelPlace("aboutButton");              // "©"
const Place kAboutOk = FormPlace("AboutBox.ui", "okButton"); // in the box's own coordinates
const QSize kPanelSize = FormSize(FormFile(QStringLiteral("ControlPanel.ui")));
const QSize kAboutSize = FormSize(FormFile(QStringLiteral("AboutBox.ui")));
const QString kAboutName = QStringLiteral("^О программе$");
const QString kOnTopName = QStringLiteral("always on top");

QPoint Centre(const Desktop::Geometry& g) {
    return {g.x + g.width / 2, g.y + g.height / 2};
}

// Pixels of pure red, the colour of the window that asks to stay on top.
qint64 RedPixels(const QImage& image) {
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xFF0000) ++n;
    }
    return n;
}

// How many of the points differ between the two pictures of the screen.
int ChangedPoints(const QImage& before, const QImage& after, const QList<QPoint>& points) {
    int n = 0;
    for (const QPoint& p : points)
        if (before.pixel(p) != after.pixel(p)) ++n;
    return n;
}

class DesktopE2e : public SessionFixture, public ::testing::WithParamInterface<Shell> {
protected:
    Shell DesktopShell() const override { return GetParam(); }
    // Only a window manager keeps full-screen and stacking states.
    bool Managed() const { return GetParam() != Shell::Bare; }
    // How far from a window's middle a window placed over it may be: on X11 under a window
    // manager, its frame's edges (caption and border); elsewhere a rounding.
    int FrameSlack() const {
        return GetParam() == Shell::Openbox || GetParam() == Shell::Xfwm4 ? 40 : 2;
    }
    QString Shot(const char* what) const {
        return QString::fromLatin1(ShellName(GetParam())) + QLatin1Char('-') +
               QString::fromLatin1(what);
    }

    // The windows on the desktop, for failure messages.
    QString WindowList() const {
        QString list;
        for (const QString& id : desktop.FindWindows(QStringLiteral("."))) {
            const Desktop::Geometry g = desktop.WindowGeometry(id);
            list +=
                id + QStringLiteral(" '") + desktop.WindowName(id) +
                QStringLiteral("' %1, %2, %3 x %4\n").arg(g.x).arg(g.y).arg(g.width).arg(g.height);
        }
        return list;
    }

    // Once the program has ended: nothing was written to standard error.
    void ExpectSilentStderr() {
        const QString errors = program.Errors();
        EXPECT_TRUE(errors.isEmpty()) << "standard error:\n" << errors.toStdString();
    }
};

TEST_P(DesktopE2e, PanelAboutBoxFullScreenKeysAndEsc) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    const Desktop::Geometry g = desktop.WindowGeometry(panel);
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(QSize(g.width, g.height), kPanelSize);
    const QImage bare = desktop.GrabScreen();
    KeepShot(bare, Shot("panel"));

    // The about box: an ellipse over the middle of the panel; outside the ellipse, within its
    // bounding box, the panel and the desktop show through.
    ASSERT_TRUE(desktop.Click(panel, kAbout.x, kAbout.y));
    QString about;
    WaitFor(
        [&] {
            // On Wayland the box is the panel's pop-up, which has no title.
            const QStringList found =
                GetParam() == Shell::Weston ? desktop.Popups() : desktop.FindWindows(kAboutName);
            if (!found.isEmpty()) about = found.first();
            return !about.isEmpty();
        },
        10000);
    ASSERT_FALSE(about.isEmpty()) << "no about box\n" << program.Output().toStdString();
    Desktop::Geometry a;
    ASSERT_TRUE(WaitFor(
        [&] {
            a = desktop.WindowGeometry(about);
            return a.valid && QSize(a.width, a.height) == kAboutSize;
        },
        5000))
        << a.width << " x " << a.height;
    // Where a window manager frames the panel, Qt knows the panel's place only up to the
    // frame's edges (a caption's height).
    const QPoint offset = Centre(a) - Centre(g);
    EXPECT_LE(offset.manhattanLength(), FrameSlack())
        << "the about box is off the panel's centre by " << offset.x() << ", " << offset.y();
    QImage withAbout;
    const QRect box = a.rect();
    const QList<QPoint> corners = {box.topLeft() + QPoint(4, 4), box.topRight() + QPoint(-4, 4),
                                   box.bottomLeft() + QPoint(4, -4),
                                   box.bottomRight() + QPoint(-4, -4)};
    const QList<QPoint> inside = {box.center(), box.center() + QPoint(-100, -60),
                                  box.center() + QPoint(100, 40)};
    // Drawn once its inside differs from what was there before.
    EXPECT_TRUE(WaitFor(
        [&] {
            withAbout = desktop.GrabScreen();
            return ChangedPoints(bare, withAbout, inside) == inside.size();
        },
        5000));
    KeepShot(withAbout, Shot("about"));
    EXPECT_EQ(ChangedPoints(bare, withAbout, corners), 0)
        << "the about box's corners hide what lies beneath";
    ASSERT_TRUE(desktop.Click(about, kAboutOk.x, kAboutOk.y));
    ASSERT_TRUE(WaitFor(
        [&] {
            return GetParam() == Shell::Weston ? desktop.Popups().isEmpty()
                                               : desktop.FindWindows(kAboutName).isEmpty();
        },
        10000));

    // The full-screen pattern covers a window that asks to stay on top.
    // Right of the panel, clear of its buttons.
    ASSERT_TRUE(desktop.StartOnTopWindow(kOnTopName, QRect(830, 40, 180, 160)))
        << desktop.why().toStdString();
    const QString onTop = desktop.WaitForWindow(kOnTopName);
    ASSERT_TRUE(WaitFor([&] { return RedPixels(desktop.GrabScreen()) > 1000; }, 5000));
    const QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty()) << "no pattern window\n" << program.Output().toStdString();
    EXPECT_TRUE(WaitFor(
        [&] {
            const Desktop::Geometry p = desktop.WindowGeometry(pattern);
            return p.rect() == QRect(QPoint(0, 0), ScreenSize());
        },
        5000))
        << "the pattern does not cover the screen";
    if (Managed()) {
        // The window manager takes the full-screen state and restacks the window in its own
        // time, after it has mapped it: on a loaded machine that comes after the resize.
        QStringList stack;
        WaitFor(
            [&] {
                stack = desktop.Stacking();
                return desktop.IsFullScreen(pattern) &&
                       stack.indexOf(pattern) < stack.indexOf(onTop);
            },
            5000);
        EXPECT_TRUE(desktop.IsFullScreen(pattern));
        EXPECT_LT(stack.indexOf(pattern), stack.indexOf(onTop))
            << stack.join(' ').toStdString() << "\n"
            << RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), pattern},
                       desktop.ToolEnvironment())
                   .out.toStdString();
    }
    QImage shot;
    EXPECT_TRUE(PatternMoves(pattern, &shot));
    QImage screen;
    EXPECT_TRUE(WaitFor(
        [&] {
            screen = desktop.GrabScreen();
            return RedPixels(screen) == 0;
        },
        5000))
        << "the window kept on top shows over the pattern";
    KeepShot(screen, Shot("pattern"));

    // Keys steer the session (order XVIII, then ellipses); Esc ends it.
    ASSERT_TRUE(desktop.Key(pattern, {QStringLiteral("F10"), QStringLiteral("6")}));
    EXPECT_TRUE(PatternMoves(pattern, &shot)) << "the pattern stopped after the keys";
    KeepShot(shot, Shot("pattern-keys"));
    ASSERT_TRUE(EndSession(pattern));
    ASSERT_TRUE(Exit()) << program.Output().toStdString();
    TConfigStore store;
    ASSERT_TRUE(ReadConfigFile(store));
    ASSERT_EQ(store.ConfigList.Count(), 1);
    ExpectSilentStderr();
}

TEST_P(DesktopE2e, ServerLostMessageCentredOverTheFullScreenPattern) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    const QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty()) << WindowList().toStdString();
    ASSERT_TRUE(PatternMoves(pattern));
    const QRect whole(QPoint(0, 0), ScreenSize());

    KillServer();
    const QStringList boxes = WaitForMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty()) << "no message box after the server went away";
    QStringList others = boxes;
    others.removeAll(pattern);
    ASSERT_FALSE(others.isEmpty());
    const QString box = others.first();
    Desktop::Geometry b;
    ASSERT_TRUE(WaitFor(
        [&] {
            b = desktop.WindowGeometry(box);
            return b.valid;
        },
        5000));
    // Centred over the pattern (within the frame's height, which the box's client area leaves
    // out where the window manager frames it).
    const QPoint offset = Centre(b) - whole.center();
    EXPECT_LE(offset.manhattanLength(), FrameSlack()) << offset.x() << ", " << offset.y();
    // Under the box the pattern stays full screen and above the desktop's own panels.
    EXPECT_EQ(desktop.WindowGeometry(pattern).rect(), whole);
    if (Managed()) {
        EXPECT_TRUE(desktop.IsFullScreen(pattern));
    }
    KeepShot(desktop.GrabScreen(), Shot("server-lost"));

    // Over the box the pointer shows; once the box is gone it is hidden over the pattern again
    // (only weston tells whether it draws one).
    if (GetParam() == Shell::Weston) {
        ASSERT_TRUE(desktop.MovePointer(Centre(b).x(), Centre(b).y()));
        EXPECT_TRUE(WaitFor([&] { return desktop.PointerShown(); }, 5000));
    }
    ASSERT_TRUE(desktop.Key(box, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return desktop.FindDialogs(kPanelName, panel).isEmpty(); }, 5000));
    if (GetParam() == Shell::Weston) {
        ASSERT_TRUE(desktop.MovePointer(Centre(b).x() + 40, Centre(b).y() + 40));
        EXPECT_TRUE(WaitFor([&] { return !desktop.PointerShown(); }, 5000))
            << "the pointer shows over the pattern after the box";
    }
    EXPECT_EQ(desktop.WindowGeometry(pattern).rect(), whole);
    if (Managed()) {
        EXPECT_TRUE(desktop.IsFullScreen(pattern));
    }
    ASSERT_TRUE(EndSession(pattern)) << program.Output().toStdString();
    ASSERT_TRUE(Exit()) << program.Output().toStdString();
    ExpectSilentStderr();
}

INSTANTIATE_TEST_SUITE_P(
    E2e, DesktopE2e, ::testing::Values(Shell::Bare, Shell::Openbox, Shell::Xfwm4, Shell::Weston),
    [](const ::testing::TestParamInfo<Shell>& i) { return std::string(ShellName(i.param)); });

// ---- two screens -------------------------------------------------------------------------

class TwoScreensE2e : public SessionFixture {
protected:
    Shell DesktopShell() const override { return Shell::Openbox; }
    QSize ScreenSize() const override { return {2 * kScreenW, kScreenH}; }
    QList<QRect> Monitors() const override {
        return {QRect(0, 0, kScreenW, kScreenH), QRect(kScreenW, 0, kScreenW, kScreenH)};
    }
};

// The panel dragged to the second screen: the pattern goes full screen there, and back on the
// first when the panel comes back.
TEST_F(TwoScreensE2e, ThePatternFillsTheScreenThatShowsThePanel) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    const QRect first(0, 0, kScreenW, kScreenH), second(kScreenW, 0, kScreenW, kScreenH);
    const struct {
        const char* name;
        QRect screen;
    } moves[] = {{"second", second}, {"first", first}};
    for (const auto& m : moves) {
        const QPoint to = m.screen.topLeft() + QPoint(200, 150);
        ASSERT_TRUE(desktop
                        .XDoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), panel,
                                  QString::number(to.x()), QString::number(to.y())})
                        .ok());
        ASSERT_TRUE(
            WaitFor([&] { return m.screen.contains(desktop.WindowGeometry(panel).rect()); }, 5000))
            << m.name;
        const QString pattern = StartSession();
        ASSERT_FALSE(pattern.isEmpty()) << m.name;
        Desktop::Geometry p;
        EXPECT_TRUE(WaitFor(
            [&] {
                p = desktop.WindowGeometry(pattern);
                return p.rect() == m.screen;
            },
            5000))
            << m.name << ": the pattern is at " << p.x << ", " << p.y << ", " << p.width << " x "
            << p.height;
        EXPECT_TRUE(desktop.IsFullScreen(pattern)) << m.name;
        EXPECT_TRUE(PatternMoves(pattern)) << m.name;
        KeepShot(desktop.GrabScreen(), QStringLiteral("two-screens-") + QLatin1String(m.name));
        ASSERT_TRUE(EndSession(pattern)) << m.name;
    }
    ASSERT_TRUE(Exit());
}

// ---- two copies --------------------------------------------------------------------------

class TwoCopiesE2e : public SessionFixture {
protected:
    Shell DesktopShell() const override { return Shell::Openbox; }
};

// A second copy for the same folder brings the first to the front and ends, saying so; the
// first keeps what it added. A copy in another folder runs beside it.
TEST_F(TwoCopiesE2e, ASecondCopyForTheSameFolderBringsTheFirstForward) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    ASSERT_TRUE(AddConfiguration(QStringLiteral("first")));
    // Another window over the panel takes the focus.
    ASSERT_TRUE(desktop.StartOnTopWindow(kOnTopName, QRect(400, 300, 600, 440)));
    const QString onTop = desktop.WaitForWindow(kOnTopName);
    ASSERT_TRUE(
        desktop.XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), onTop}).ok());

    Program second(desktop);
    second.SetFolder(program.Folder());
    ASSERT_TRUE(second.Start(QStringLiteral(LUMITONE_PROGRAM)));
    ASSERT_TRUE(second.WaitExit(15000)) << "the second copy keeps running";
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(second.Errors().contains(program.Folder())) << second.Errors().toStdString();
    EXPECT_TRUE(second.Errors().contains(QStringLiteral("передний план")))
        << second.Errors().toStdString();
    EXPECT_EQ(desktop.FindWindows(kPanelName).size(), 1);
    EXPECT_TRUE(WaitFor(
        [&] { return desktop.XDoTool({QStringLiteral("getactivewindow")}).out.trimmed() == panel; },
        5000))
        << "the first copy did not come to the front";

    Program elsewhere(desktop);
    ASSERT_TRUE(elsewhere.Start(QStringLiteral(LUMITONE_PROGRAM)));
    EXPECT_TRUE(WaitFor([&] { return desktop.FindWindows(kPanelName).size() == 2; }, 20000))
        << "a copy in another folder did not start\n"
        << elsewhere.Output().toStdString();
    elsewhere.Kill();

    ASSERT_TRUE(Exit()) << program.Output().toStdString();
    TConfigStore store;
    ASSERT_TRUE(ReadConfigFile(store));
    ASSERT_EQ(store.ConfigList.Count(), 2);
    EXPECT_EQ(ConfigName(store.ConfigList[1]), QStringLiteral("first"));
}

} // namespace
