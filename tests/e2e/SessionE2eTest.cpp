// The real program on a virtual display, against a private sound server whose null sink's
// monitor is the default source, driven the way a user drives it: click Start on the panel, watch
// the pattern window, press the session's keys, Esc, add the configuration the keys left with
// "+", exit, and read back "LMT.cng" from the program's working folder. The volume of the
// program's recording stream (and the source's own, which must stay) is read with pactl while
// the keys move the level. A lost server mid-session, a server killed with the panel open and
// one that comes after the program, with their returns, are exercised too. Screenshots are kept in
// LUMITONE_E2E_SHOTS when it is set.
#include "tests/e2e/SessionFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using namespace e2e;

// The raw volume of the program's recording stream's first channel, as the server reports it;
// none while it has no stream.
std::optional<int> StreamVolume(const PrivateServer& server) {
    const auto r = server.Pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
    for (const QString& block : r.out.split(QStringLiteral("Source Output #"))) {
        if (!block.contains(QStringLiteral("application.name = \"Lumitone capture\""))) continue;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Volume:[^:]*:\\s*(\\d+)\\s*/")).match(block);
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return std::nullopt;
}

// The part of a grab of the panel that shows the sound-source box.
QImage SourceBoxOf(const QImage& panelShot) {
    const QRect box =
        ControlRect(FormFile(QStringLiteral("ControlPanel.ui")), QStringLiteral("sourceBox"));
    return panelShot.isNull() || box.isEmpty() ? QImage() : panelShot.copy(box);
}

class SessionE2e : public SessionFixture {
protected:
    // Waits until the panel's source box shows something other than before; false after ten
    // seconds. now gets the last grab.
    bool SourceBoxChangesFrom(const QImage& before, QImage* now = nullptr) {
        QImage shot;
        const bool changed = WaitFor(
            [&] {
                shot = SourceBoxOf(desktop.Grab(panel));
                return !shot.isNull() && shot != before;
            },
            10000);
        if (now) *now = shot;
        return changed;
    }
};

// Every place the cases click is a control of the panel's form, inside the window; places are
// read with the parents' offsets added.
TEST(PanelForm, EveryPlaceClickedIsAControlOfTheForm) {
    const QSize panel = FormSize(FormFile(QStringLiteral("ControlPanel.ui")));
    EXPECT_EQ(panel, QSize(604, 441));
    for (const Place& p : {kStart, kExit, kAdd, kEllipses, kFilled, kFullScreen, kAlternation,
                           kOrderI, kPatternTime}) {
        EXPECT_GT(p.x, 0);
        EXPECT_GT(p.y, 0);
        EXPECT_LT(p.x, panel.width());
        EXPECT_LT(p.y, panel.height());
    }
    const QString form = FormFile(QStringLiteral("ControlPanel.ui"));
    EXPECT_EQ(ControlRect(form, QStringLiteral("startButton")), QRect(496, 12, 77, 25));
    EXPECT_EQ(ClickPlace(form, QStringLiteral("filledCheck")), QPoint(148 + 8, 112 + 8));
    // The source message lies in the source box's list, 8 pixels down.
    EXPECT_EQ(ControlRect(form, QStringLiteral("sourceMessage")).topLeft(), QPoint(324, 184));
    EXPECT_TRUE(ControlRect(form, QStringLiteral("noSuchControl")).isEmpty());
}

// The panel comes up drawn; Exit ends the program and writes the built-in configuration.
TEST_F(SessionE2e, PanelShowsAndExitWritesTheConfigurationFile) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    const Desktop::Geometry g = desktop.WindowGeometry(panel);
    // The design size, whatever the height of the captions.
    EXPECT_EQ(QSize(g.width, g.height), QSize(604, 441));
    KeepShot(desktop.Grab(panel), QStringLiteral("panel"));
    ASSERT_TRUE(Exit()) << "exit status " << program.ExitCode() << "\n"
                        << program.Output().toStdString();
    TConfigStore store;
    ASSERT_TRUE(ReadConfigFile(store));
    ASSERT_EQ(store.ConfigList.Count(), 1);
    EXPECT_EQ(ConfigName(store.ConfigList[0]), QStringLiteral("Основная"));
}

// ---- sessions in several configurations, each steered by keys --------------------------------

struct Scenario {
    const char* name;
    std::vector<Place> panelClicks; // before Start
    QStringList keys;               // in the session, in order
    bool levelKeys;                 // Left and Right are pressed too, the source volume watched
    bool fullScreen;
    // The added configuration, as the keys (and the clicks) left it.
    int32_t kind, symmetry, sensitivity;
    int filledKind; // a kind whose preset must be filled, or -1
};

const Scenario kScenarios[] = {
    // The built-in configuration: lines, IV, sensitivity at its minimum position 1.
    {"builtin_lines_arrows", {}, {"Up", "Up", "Down"}, true, true, fkLines, 3, 2, -1},
    {"xviii_filled_ellipses",
     {kEllipses, kFilled},
     {"F10"},
     false,
     true,
     fkEllipses,
     10,
     1,
     fkEllipses},
    // Shift, Ctrl and Alt are ignored; keypad digits, F11 and F12 do nothing; Down at the
    // minimum position does nothing.
    {"curves_window_modifiers",
     {kFullScreen},
     {"Down", "shift+3", "ctrl+F6", "KP_4", "F11", "F12", "alt+Up"},
     false,
     false,
     fkCurves,
     6,
     2,
     -1},
};

// gtest names the test case by name; this keeps the record's bytes out of the test's title.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class Scenarios : public SessionE2e, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Scenarios, KeysSteerTheSessionAndTheFileKeepsWhatTheyLeft) {
    const Scenario& s = GetParam();
    const std::optional<int> sourceAtStart = SourceVolume(server);
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    for (const Place& p : s.panelClicks) ASSERT_TRUE(desktop.Click(panel, p.x, p.y));

    const QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty()) << "no pattern window\n" << program.Output().toStdString();
    // The caption tells how to stop, with three spaces before the parenthesis.
    EXPECT_EQ(desktop.WindowName(pattern).toStdString(),
              "Lumitone   (Для прекращения нажмите клавишу Esc)");
    const Desktop::Geometry g = desktop.WindowGeometry(pattern);
    if (s.fullScreen) {
        EXPECT_EQ(g.width, kScreenW);
        EXPECT_EQ(g.height, kScreenH);
    } else {
        EXPECT_EQ(g.width, 696);
        EXPECT_EQ(g.height, 480);
    }
    EXPECT_TRUE(PatternMoves(pattern)) << "the pattern does not show or does not change";

    if (s.levelKeys) {
        // Left lowers the recording level by a sixteenth of the range, Right raises it again;
        // the volume of the program's recording stream follows each, the source's own stays.
        std::optional<int> start;
        ASSERT_TRUE(WaitFor([&] { return (start = StreamVolume(server)).has_value(); }, 5000));
        ASSERT_TRUE(desktop.Key(pattern, {QStringLiteral("Left")}));
        std::optional<int> lowered;
        EXPECT_TRUE(WaitFor(
            [&] {
                lowered = StreamVolume(server);
                return lowered && *lowered < *start;
            },
            5000))
            << "stream volume stayed at " << *start;
        ASSERT_TRUE(desktop.Key(pattern, {QStringLiteral("Right")}));
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::optional<int> v = StreamVolume(server);
                return v && lowered && *v > *lowered;
            },
            5000));
        EXPECT_EQ(SourceVolume(server), sourceAtStart);
    }
    std::optional<int> streamVolumeAtEnd;
    ASSERT_TRUE(desktop.Key(pattern, s.keys));
    QImage shot;
    EXPECT_TRUE(PatternMoves(pattern, &shot)) << "the pattern stopped after the keys";
    KeepShot(shot, QString::fromLatin1(s.name));
    streamVolumeAtEnd = StreamVolume(server);
    ASSERT_TRUE(EndSession(pattern));
    KeepShot(desktop.Grab(panel), QString::fromLatin1(s.name) + QStringLiteral("-panel"));

    ASSERT_TRUE(AddConfiguration(QStringLiteral("keys")));
    const std::optional<int> sourceAtExit = SourceVolume(server);
    ASSERT_TRUE(Exit()) << program.Output().toStdString();

    TConfigStore store;
    ASSERT_TRUE(ReadConfigFile(store));
    ASSERT_EQ(store.ConfigList.Count(), 2);
    EXPECT_EQ(store.CurrentConfigIndex, 1);
    const TConfigRecord& r = store.ConfigList[1];
    EXPECT_EQ(ConfigName(r), QStringLiteral("keys"));
    EXPECT_EQ(r.FigureKind, s.kind);
    EXPECT_EQ(r.Symmetry, s.symmetry);
    EXPECT_EQ(r.Sensitivity, s.sensitivity);
    EXPECT_EQ(r.FullScreen != 0, s.fullScreen);
    if (s.filledKind >= 0) {
        EXPECT_NE(r.FigurePresets[s.filledKind].Filled, 0);
    }
    if (s.levelKeys) {
        // The level the keys left is the one the stream had, and the source's own volume is
        // as it was before the program started.
        ASSERT_TRUE(streamVolumeAtEnd.has_value());
        EXPECT_EQ(ServerVolumeOf(r.Dynamics), *streamVolumeAtEnd) << "Dynamics " << r.Dynamics;
        EXPECT_EQ(sourceAtExit, sourceAtStart);
    }
    // The built-in configuration itself is written back unchanged by the session's keys.
    EXPECT_EQ(store.ConfigList[0].FigureKind, fkLines);
    EXPECT_EQ(store.ConfigList[0].Symmetry, 3);
}

INSTANTIATE_TEST_SUITE_P(E2e, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) {
                             return std::string(i.param.name);
                         });

// ---- alternation --------------------------------------------------------------------------

// The share of lit pixels whose mirror image across the screen's vertical centre line is lit too
// (within a pixel, for the rounding of mirrored copies): near 1 for a kaleidoscope of order II
// and more, low for a single figure of order I.
double MirrorShare(const QImage& image) {
    const int w = image.width();
    qint64 lit = 0, mirrored = 0;
    auto on = [&](int x, int y) {
        return x >= 0 && x < w &&
               (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xFFFFFF) != 0;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < w; ++x) {
            if (!on(x, y)) continue;
            ++lit;
            const int m = w - x;
            if (on(m - 1, y) || on(m, y) || on(m + 1, y)) ++mirrored;
        }
    return lit ? double(mirrored) / double(lit) : 0.0;
}

// With alternation on and the display time far away (the built-in 60 s), the pattern keeps its
// order I; Space makes the next buffer choose a random pattern, whose order is IV or more, so the
// screen turns mirror-symmetric.
TEST_F(SessionE2e, SpaceWithAlternationChangesThePatternAtOnce) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    ASSERT_TRUE(desktop.Click(panel, kOrderI.x, kOrderI.y));
    ASSERT_TRUE(desktop.Click(panel, kAlternation.x, kAlternation.y));
    const QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty());
    QImage before;
    ASSERT_TRUE(PatternMoves(pattern, &before));
    // Enough of a trail to tell a single figure from mirrored ones.
    WaitFor(
        [&] {
            before = desktop.Grab(pattern);
            return e2e::LitPixels(before) > 3000;
        },
        10000);
    const double asymmetric = MirrorShare(before);
    KeepShot(before, QStringLiteral("alternation-before-space"));
    EXPECT_LT(asymmetric, 0.5);

    ASSERT_TRUE(desktop.Key(pattern, {QStringLiteral("space")}));
    QImage after;
    double symmetric = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = desktop.Grab(pattern);
            symmetric = MirrorShare(after);
            return symmetric > 0.8;
        },
        // The order-I trail goes one figure a frame; a loaded machine (or a sanitized build)
        // drops frames, so the wait is generous.
        30000))
        << "mirror share " << asymmetric << " before Space, " << symmetric << " after";
    KeepShot(after, QStringLiteral("alternation-after-space"));
    ASSERT_TRUE(EndSession(pattern));
    ASSERT_TRUE(Exit());
}

// ---- the sound server lost and back -----------------------------------------------------------

// Killing the server mid-session shows one message box; once it is dismissed Esc ends the
// session; with the server back, Start works again.
TEST_F(SessionE2e, ServerLostMidSessionThenBack) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty());
    ASSERT_TRUE(PatternMoves(pattern));

    KillServer();
    const QStringList boxes = WaitForMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty()) << "no message box after the server went away";
    KeepShot(desktop.GrabScreen(), QStringLiteral("server-lost"));
    // No second box follows while the first one is up.
    EXPECT_FALSE(WaitFor([&] { return desktop.FindDialogs(kPanelName, panel).size() > 1; }, 1500));
    ASSERT_TRUE(desktop.Key(boxes.first(), {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return desktop.FindDialogs(kPanelName, panel).isEmpty(); }, 5000));
    EXPECT_FALSE(WaitFor([&] { return !desktop.FindDialogs(kPanelName, panel).isEmpty(); }, 1000))
        << "another message box followed";
    ASSERT_TRUE(EndSession(pattern)) << program.Output().toStdString();
    EXPECT_TRUE(desktop.FindDialogs(kPanelName, panel).isEmpty())
        << "the session's end reported more";
    const QImage unavailable = SourceBoxOf(desktop.Grab(panel));

    // The panel finds the server again by itself: its source box is filled anew.
    ASSERT_TRUE(StartServer());
    player = server.Play(tone.filePath(QStringLiteral("tone.wav")));
    EXPECT_TRUE(SourceBoxChangesFrom(unavailable)) << "the sound-source box was not filled again";
    pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty()) << program.Output().toStdString();
    EXPECT_TRUE(PatternMoves(pattern)) << "no frames after the server came back";
    EXPECT_TRUE(desktop.FindDialogs(kPanelName, panel).isEmpty());
    ASSERT_TRUE(EndSession(pattern));
    ASSERT_TRUE(Exit()) << program.Output().toStdString();
}

// The server killed with the panel open: the sound-source box changes to say the source is
// unavailable, Start says why in one message and shows no pattern; with the server back the
// box is filled again without a restart, and Start shows frames.
TEST_F(SessionE2e, ServerKilledWithThePanelOpenThenBack) {
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    const QImage filled = SourceBoxOf(desktop.Grab(panel));
    ASSERT_FALSE(filled.isNull());
    KillServer();
    QImage unavailable;
    ASSERT_TRUE(SourceBoxChangesFrom(filled, &unavailable))
        << "the sound-source box did not change when the server went away";
    KeepShot(desktop.Grab(panel), QStringLiteral("server-gone-panel"));
    ASSERT_TRUE(desktop.Click(panel, kStart.x, kStart.y));
    const QStringList boxes = WaitForMessageBoxes();
    ASSERT_EQ(boxes.size(), 1) << "Start did not say why";
    KeepShot(desktop.GrabScreen(), QStringLiteral("start-without-server"));
    ASSERT_TRUE(desktop.Key(boxes.first(), {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return desktop.FindDialogs(kPanelName, panel).isEmpty(); }, 5000));
    EXPECT_TRUE(desktop.WaitForWindow(kPatternName, 2000).isEmpty())
        << "a session started without a server";

    ASSERT_TRUE(StartServer());
    player = server.Play(tone.filePath(QStringLiteral("tone.wav")));
    EXPECT_TRUE(SourceBoxChangesFrom(unavailable)) << "the sound-source box was not filled again";
    const QString again = StartSession();
    ASSERT_FALSE(again.isEmpty()) << program.Output().toStdString();
    EXPECT_TRUE(PatternMoves(again)) << "no frames after the server came back";
    ASSERT_TRUE(EndSession(again));
    ASSERT_TRUE(Exit()) << program.Output().toStdString();
}

// The program started before the server: it says that there is no mixer, then fills its box
// when the server comes, and Start shows frames, without a restart.
TEST_F(SessionE2e, StartedBeforeTheServerFindsItWhenItComes) {
    KillServer();
    ASSERT_TRUE(program.Start(QStringLiteral(LUMITONE_PROGRAM)));
    QStringList boxes;
    ASSERT_TRUE(WaitFor(
        [&] {
            boxes = desktop.FindDialogs(kPanelName);
            return !boxes.isEmpty();
        },
        20000))
        << program.Output().toStdString() << desktop.State().toStdString();
    ASSERT_EQ(boxes.size(), 1);
    KeepShot(desktop.GrabScreen(), QStringLiteral("no-server-message"));
    ASSERT_TRUE(desktop.Key(boxes.first(), {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return desktop.FindDialogs(kPanelName).isEmpty(); }, 5000));
    panel = desktop.WaitForWindow(kPanelName, 20000);
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return e2e::LitPixels(desktop.Grab(panel)) > 1000; }, 10000));
    const QImage empty = SourceBoxOf(desktop.Grab(panel));
    KeepShot(desktop.Grab(panel), QStringLiteral("no-server-panel"));

    ASSERT_TRUE(StartServer());
    player = server.Play(tone.filePath(QStringLiteral("tone.wav")));
    EXPECT_TRUE(SourceBoxChangesFrom(empty))
        << "the sound-source box was not filled when the server came";
    KeepShot(desktop.Grab(panel), QStringLiteral("server-came-panel"));
    const QString pattern = StartSession();
    ASSERT_FALSE(pattern.isEmpty()) << program.Output().toStdString();
    EXPECT_TRUE(PatternMoves(pattern)) << "no frames once the server came";
    ASSERT_TRUE(EndSession(pattern));
    ASSERT_TRUE(Exit()) << program.Output().toStdString();
}

} // namespace

// ---- the language ---------------------------------------------------------------------------

// Under an English locale the program speaks English: the pattern window's caption keeps its
// three spaces, the name dialog is captioned in English, and the built-in configuration it
// writes is named "Main"; a name the user types is stored as typed.
TEST_F(SessionE2e, EnglishUnderAnEnglishLocale) {
    program.SetLocale({QStringLiteral("LANG=en_US.UTF-8")});
    ASSERT_FALSE(StartProgram().isEmpty())
        << program.Output().toStdString() << desktop.State().toStdString();
    KeepShot(desktop.Grab(panel), QStringLiteral("panel-en"));
    const QString patternName = QStringLiteral("^Lumitone   \\(Press Esc to stop\\)$");
    ASSERT_TRUE(desktop.Click(panel, kStart.x, kStart.y));
    const QString pattern = desktop.WaitForWindow(patternName, 10000);
    ASSERT_FALSE(pattern.isEmpty()) << "no English pattern window\n"
                                    << program.Output().toStdString();
    EXPECT_EQ(desktop.WindowName(pattern).toStdString(), "Lumitone   (Press Esc to stop)");
    EXPECT_TRUE(PatternMoves(pattern)) << "the pattern does not show or does not change";
    ASSERT_TRUE(desktop.Key(pattern, {QStringLiteral("Escape")}));
    ASSERT_TRUE(desktop.WaitWindowGone(patternName, 10000));

    ASSERT_TRUE(desktop.Click(panel, kAdd.x, kAdd.y));
    const QString dialog = desktop.WaitForWindow(QStringLiteral("^Configuration name"), 10000);
    ASSERT_FALSE(dialog.isEmpty()) << "no English name dialog";
    EXPECT_EQ(desktop.WindowName(dialog).toStdString(), "Configuration name");
    KeepShot(desktop.Grab(dialog), QStringLiteral("name-dialog-en"));
    ASSERT_TRUE(desktop.Type(dialog, QStringLiteral("Evening")));
    ASSERT_TRUE(desktop.Key(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(desktop.WaitWindowGone(QStringLiteral("^Configuration name"), 10000));
    ASSERT_TRUE(Exit()) << "exit status " << program.ExitCode() << "\n"
                        << program.Output().toStdString();
    TConfigStore store;
    ASSERT_TRUE(ReadConfigFile(store));
    ASSERT_EQ(store.ConfigList.Count(), 2);
    EXPECT_EQ(ConfigName(store.ConfigList[0]), QStringLiteral("Main"));
    EXPECT_EQ(ConfigName(store.ConfigList[1]), QStringLiteral("Evening"));
}
