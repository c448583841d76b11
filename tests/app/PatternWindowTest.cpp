// The pattern window as a session shows it (offscreen, scripted wave input): its form, full
// screen or framed, what reaches the screen (the platform's copy of the window, compared with
// the picture), and its keys acting on the main window's controls and working configuration.
// The screen and key cases run on a virtual X server as well (the end-to-end tests' harness),
// where the window shows the picture from the display's shared memory.
#include "app/ConfigRecord.h"
#include "app/ProgramIcon.h"
#include "tests/app/SessionRig.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTest>

#include <functional>
#include <iterator>
#include <vector>

namespace {

// Records the rects of the window's paints.
class PaintLog : public QObject {
public:
    // One rect per paint, in order of arrival. ScreenShowsThePicture compares them with the
    // window's own rect: one that differs stands for a paint of only a part.
    std::vector<QRect> rects;
    // Sees each event before the window does, so the type has to be checked before the cast.
    // Returning false lets the event go on to the window; returning true would swallow the paint
    // and leave the screen stale in the very test that compares it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

TEST(PatternWindow, Form) {
    SessionRig rig;
    rig.Open();
    PatternWindow& p = rig.Pattern();
    EXPECT_EQ(p.windowTitle(),
              QString::fromUtf8("Lumitone   (Для прекращения нажмите клавишу Esc)"));
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(p.testAttribute(Qt::WA_OpaquePaintEvent));
    // The normal geometry is the one kept for the window when it is neither full screen nor
    // maximised, so this holds whatever state the window is to be shown in.
    EXPECT_EQ(p.normalGeometry(), QRect(259, 95, 696, 480));
    ASSERT_FALSE(ProgramIcon().isNull());
    // QIcon has no equality operator, so both icons are rendered at 32 pixels and the images
    // compared. The null check above matters: two empty icons would also render alike.
    EXPECT_EQ(p.windowIcon().pixmap(32).toImage(), ProgramIcon().pixmap(32).toImage());
    EXPECT_FALSE(p.isVisible());
    // The picture takes the size of the primary screen, not of the 696 x 480 window;
    // WindowOfAnotherSize relies on the two being independent.
    EXPECT_EQ(rig.Model().Picture.size(), QGuiApplication::primaryScreen()->geometry().size());
}

// "Весь экран": checked covers the whole screen without a border, unchecked keeps a sizeable
// frame; the pointer is hidden over the window either way.
TEST(PatternWindow, FullScreenOrFramed) {
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full screen" : "framed");
        SessionRig rig;
        ControlPanel& f = rig.Open();
        // Set to the opposite first, so that the next call is a real change: setChecked emits no
        // toggled signal when the box already stands at the value asked for.
        f.fullScreenCheck->setChecked(!full);
        f.fullScreenCheck->setChecked(full);
        // Each variable starts at the opposite of what is expected below, so the checks fail if
        // the session's body never runs.
        bool fullScreen = !full, frameless = !full, maximized = full;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QRect geometry;
        // The window's state is read while the session shows it and kept in locals, since the
        // checks come after the session has ended.
        rig.Session([&] {
            fullScreen = rig.Pattern().isFullScreen();
            maximized = rig.Pattern().isMaximized();
            frameless = rig.Pattern().windowFlags() & Qt::FramelessWindowHint;
            cursor = rig.Pattern().cursor().shape();
            geometry = rig.Pattern().geometry();
        });
        EXPECT_EQ(fullScreen, full);
        EXPECT_EQ(frameless, full);
        // Framed, the window keeps its maximised state.
        EXPECT_EQ(maximized, !full);
        EXPECT_EQ(cursor, Qt::BlankCursor);
        if (full) {
            EXPECT_EQ(geometry, rig.Pattern().screen()->geometry());
        }
        // The record stores the check box as a number, 1 or 0, and it must follow the last
        // setChecked in both rounds.
        EXPECT_EQ(f.session().CurrentConfig.FullScreen, full ? 1 : 0);
    }
}

// The screen shows exactly the picture after every frame, though frames bring only the part
// they changed to the screen; a frame drawn without that step leaves the screen behind. How
// many frames change less than the whole window depends on where the figures wander (eighteen
// copies of large ellipses often reach every edge), so the part copies are counted over all
// cases.
TEST(PatternWindow, ScreenShowsThePicture) {
    struct Case {
        const char* name;
        std::function<void(ControlPanel&)> set;
    };
    const Case cases[] = {
        {"built-in", [](ControlPanel&) {}},
        {"XVIII filled ellipses, trail 3",
         [](ControlPanel& f) {
             emit f.ellipsesButton->mouseDown(f.ellipsesButton, mbLeft, {}, 0, 0);
             emit f.orderXVIIIButton->mouseDown(f.orderXVIIIButton, mbLeft, {}, 0, 0);
             f.filledCheck->setChecked(true);
             f.trailSpin->setValue(3);
         }},
        {"IV closed curves, fixed width 20, alternation",
         [](ControlPanel& f) {
             emit f.curvesButton->mouseDown(f.curvesButton, mbLeft, {}, 0, 0);
             emit f.orderIVButton->mouseDown(f.orderIVButton, mbLeft, {}, 0, 0);
             f.closedCheck->setChecked(true);
             f.fixedWidthCheck->setChecked(true);
             f.lineWidthSpin->setValue(20);
             f.alternationCheck->setChecked(true);
         }},
    };
    int partial = 0;
    size_t onScreen = 0, ownConnection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        ControlPanel& f = rig.Open();
        c.set(f);
        PaintLog log;
        rig.Pattern().installEventFilter(&log);
        int mismatches = 0;
        bool behind = false, caughtUp = false;
        rig.Session([&] {
            for (int i = 0; i < 60; ++i) {
                rig.Buffer(SessionRig::Square(i % 3 ? 9000 : 300, 0, 1470, 10 + i % 30));
                if (rig.Screen() != rig.VisiblePicture()) ++mismatches;
            }
            for (const QRect& r : log.rects)
                if (r != rig.Pattern().rect()) ++partial;
            // The last figure drawn again, in a colour other than the last frame's (the colour
            // walk reaches white now and then). Where the figures wander is random: one that
            // changes nothing the window shows is no proof, so another frame is drawn and its
            // figure taken.
            TPatternEngine& engine = rig.Model().Engine;
            bool drawn = false;
            for (int attempt = 0; attempt < 20 && !drawn; ++attempt) {
                if (attempt > 0) rig.Buffer(SessionRig::Square(9000));
                const QImage before = rig.VisiblePicture();
                const int32_t* channel = engine.ColorChannels;
                const bool white = channel[0] == 255 && channel[1] == 255 && channel[2] == 255;
                engine.SetPenColor(white ? 0x02808080 : 0x02FFFFFF);
                engine.DrawLines(engine.CurrentShape);
                drawn = rig.VisiblePicture() != before;
            }
            behind = drawn && rig.Screen() != rig.VisiblePicture();
            rig.Pattern().showChanges();
            caughtUp = rig.Screen() == rig.VisiblePicture();
        });
        EXPECT_EQ(mismatches, 0);
        EXPECT_TRUE(behind);
        EXPECT_TRUE(caughtUp);
        // On an X server (the same cases run there too) the display shares the picture's
        // memory and copies it to the window itself; elsewhere the backing store takes the
        // changed tiles.
        onScreen += rig.Pattern().paintsOnScreen() ? 1 : 0;
        // There the puts go on a connection of their own, whose answers wake no other thread.
        const SharedPicture* shared = rig.Model().sharedPicture();
        ownConnection += shared && shared->ownConnection() ? 1 : 0;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_EQ(onScreen, std::size(cases));
        EXPECT_EQ(ownConnection, std::size(cases));
    } else {
        EXPECT_EQ(onScreen, 0u);
        EXPECT_GT(partial, 10);
    }
}

// Two sessions on one rig: the first leaves figures in the picture, and the second must start
// black all the same.
TEST(PatternWindow, BlackBeforeTheFirstFrameOfEverySession) {
    SessionRig rig;
    rig.Open();
    bool drawn = false, blackPicture = false, blackScreen = false, firstBlack = false;
    rig.Session([&] {
        // A paint before any buffer shows the black picture.
        rig.Pattern().repaint();
        firstBlack = AllBlack(rig.Screen());
        for (int i = 0; i < 10; ++i) rig.Buffer(SessionRig::Square(9000));
        // Without this the second session's black picture would prove nothing, as it might never
        // have held a figure.
        drawn = !AllBlack(rig.Model().Picture);
    });
    rig.Session([&] {
        // Read before the second session gets a buffer, so the blackness can only come from
        // starting the session, not from a frame.
        blackPicture = AllBlack(rig.Model().Picture);
        rig.Pattern().repaint();
        blackScreen = AllBlack(rig.Screen());
    });
    EXPECT_TRUE(firstBlack);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(blackPicture);
    EXPECT_TRUE(blackScreen);
}

// A window smaller than the picture shows its top-left part; beyond the picture it is black.
TEST(PatternWindow, WindowOfAnotherSize) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    f.fullScreenCheck->setChecked(false);
    // Kept as a value before the window is resized, as the reference for both the smaller and the
    // larger window.
    const QSize picture = rig.Model().Picture.size();
    bool smaller = false, largerLeft = false, largerBeyond = false;
    rig.Session([&] {
        for (int i = 0; i < 10; ++i) rig.Buffer(SessionRig::Square(9000));
        // A framed session window is maximised, as FullScreenOrFramed checks; it is returned to
        // its normal state first so that the sizes set below apply.
        rig.Pattern().showNormal();
        rig.Pattern().resize(300, 200);
        // Frames are also drawn at the small size, so the comparison covers drawing into a picture
        // larger than its window and not only a repaint after resizing.
        for (int i = 0; i < 10; ++i) rig.Buffer(SessionRig::Square(9000));
        rig.Pattern().repaint();
        smaller = rig.Screen() == rig.Model().Picture.copy(0, 0, 300, 200);
        // Now 50 pixels wider and 40 taller than the picture, which leaves a strip on the right
        // and one at the bottom with nothing of the picture to show.
        rig.Pattern().resize(picture.width() + 50, picture.height() + 40);
        rig.Pattern().repaint();
        // Image equality in Qt also compares the pixel format, so the screen's copy is brought to
        // RGB32 before it is compared with the picture.
        const QImage screen = rig.Screen().convertToFormat(QImage::Format_RGB32);
        largerLeft = screen.copy(QRect(QPoint(0, 0), picture)) == rig.Model().Picture;
        // The right strip takes the full window height and the bottom strip the full width; they
        // overlap in the corner, so together they cover all of the window outside the picture.
        largerBeyond = AllBlack(screen.copy(picture.width(), 0, 50, screen.height())) &&
                       AllBlack(screen.copy(0, picture.height(), screen.width(), 40));
    });
    EXPECT_TRUE(smaller);
    EXPECT_TRUE(largerLeft);
    EXPECT_TRUE(largerBeyond);
}

// ---- keys ------------------------------------------------------------------------------------

struct KeyState {
    // Taken from the Tag of the figure button that the control's value selects, while config holds
    // the stored kind; a check can thus notice when the panel and the working configuration
    // disagree.
    int kind;
    int symmetry;
    int sensitivity;
    int level;
    int32_t ticks;
    // A full copy, so the snapshot taken before the key stays as it was when the key changes the
    // working configuration.
    TConfigRecord config;
    // True when the whole picture is black. Picking a figure or an order clears the trail, so this
    // tells such a key from one that leaves the picture alone.
    bool black;
};

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(SessionRig&)> before; // in the session, before the key
    // Gets the snapshots from just before and just after the key. No buffer is taken between them,
    // so any difference, the ticks included, is the key's doing.
    std::function<void(const KeyState& was, const KeyState& now, SessionRig&)> check;
    // The division is in whole numbers: 65535 gives a step of 4095, and the cases that pass 10 get
    // a step of 0.
    int levelMaximum = 65535; // of the source's level control (LevelStep is a sixteenth)
    // Needed only where the key code does not name the digit, as with Shift+4 arriving as #; there
    // the physical key has to be told by its scan code.
    quint32 scanCode = 0;
};

// The figure and symmetry go through the control's value to its button and that button's Tag, so a
// button in the wrong place of the array shows up as a wrong number.
KeyState State(SessionRig& rig) {
    ControlPanel& f = rig.panel();
    return {f.figureButtons[f.session().value(PatternSession::FigureKind)]->property("Tag").toInt(),
            f.symmetryButtons[f.session().value(PatternSession::Symmetry)]->property("Tag").toInt(),
            f.sensitivitySlider->Position(),
            f.levelSlider->Position(),
            f.session().AlternationTicks(),
            f.session().CurrentConfig,
            AllBlack(rig.Model().Picture)};
}

void Unchanged(const KeyState& was, const KeyState& now, SessionRig&) {
    EXPECT_EQ(now.kind, was.kind);
    EXPECT_EQ(now.symmetry, was.symmetry);
    EXPECT_EQ(now.sensitivity, was.sensitivity);
    EXPECT_EQ(now.level, was.level);
    EXPECT_EQ(now.ticks, was.ticks);
    // Compares the records byte by byte, so a change in a field that no other check names is
    // noticed too.
    EXPECT_EQ(std::memcmp(&now.config, &was.config, sizeof now.config), 0);
    EXPECT_FALSE(now.black);
}

// Builds the check for a key that picks a figure: the panel, the working configuration and the
// engine must all hold the kind. It is captured by value because the returned function outlives
// this call.
std::function<void(const KeyState&, const KeyState&, SessionRig&)> Kind(int kind) {
    return [kind](const KeyState&, const KeyState& now, SessionRig& rig) {
        ControlPanel& f = rig.panel();
        EXPECT_EQ(now.kind, kind);
        EXPECT_EQ(now.config.FigureKind, kind);
        EXPECT_EQ(rig.Model().Engine.Kind, kind);
        // Exactly one of the six buttons may be down; the one of the previous kind must have come
        // up.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(f.figureButtons[k]->Down(), k == kind) << k;
        // The panel shows the kind's preset: the node count only for lines and curves.
        EXPECT_EQ(f.nodesSpin->isEnabled(), kind <= fkCurves);
        // The fill box is the counterpart of the node count: open to triangles, rectangles and
        // ellipses, closed to lines, broken lines and curves.
        EXPECT_EQ(f.filledCheck->isEnabled(), kind >= fkTriangles);
        EXPECT_TRUE(now.black); // the trail was cleared
    };
}

// The order is the button's place from 1 to 10, not the number in its caption: 3 is IV, 5 is VIII,
// 7 is XII and 10 is XVIII.
std::function<void(const KeyState&, const KeyState&, SessionRig&)> Symmetry(int order) {
    return [order](const KeyState&, const KeyState& now, SessionRig& rig) {
        ControlPanel& f = rig.panel();
        EXPECT_EQ(now.symmetry, order);
        EXPECT_EQ(now.config.Symmetry, order);
        EXPECT_EQ(rig.Model().Engine.SymmetryOrder, order);
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(f.symmetryButtons[k]->Down(), k == order) << k;
        EXPECT_TRUE(now.black);
    };
}

// The threshold runs against the position: 1 gives 50, 4 gives 20 and 7 gives 5, so moving the
// slider up lets quieter sound count. Unlike a figure or order key, this one must leave the
// picture standing.
std::function<void(const KeyState&, const KeyState&, SessionRig&)> Sensitivity(int position,
                                                                               int threshold) {
    return [position, threshold](const KeyState& was, const KeyState& now, SessionRig& rig) {
        EXPECT_EQ(now.sensitivity, position);
        EXPECT_EQ(now.config.Sensitivity, position);
        EXPECT_EQ(rig.Model().Engine.Threshold, threshold);
        EXPECT_EQ(now.kind, was.kind);
        EXPECT_FALSE(now.black);
    };
}

std::function<void(const KeyState&, const KeyState&, SessionRig&)> Level(int position) {
    return [position](const KeyState&, const KeyState& now, SessionRig& rig) {
        EXPECT_EQ(now.level, position);
        EXPECT_EQ(now.config.Dynamics, position);
        // The source's level follows.
        ASSERT_FALSE(rig.mixer.writes.empty());
        // Only the last write is compared, so the level may be written more than once as long as
        // it ends at the right value. The check for an empty list must come first, since back() on
        // an empty vector is undefined.
        EXPECT_EQ(rig.mixer.writes.back().first, 21u);
        EXPECT_EQ(rig.mixer.writes.back().second, std::vector<int32_t>{position});
    };
}

void SetSensitivity(SessionRig& rig, int position) {
    rig.panel().sensitivitySlider->SetPosition(position);
}

void setLevel(SessionRig& rig, int position) {
    rig.panel().levelSlider->SetPosition(position);
    // Moving the slider may itself write to the mixer. Clearing the list afterwards means that a
    // write found later did not come from this preparation, which the cases expecting no write
    // depend on.
    rig.mixer.writes.clear();
}

TEST(PatternWindow, Keys) {
    // Every case calls its before function, and calling an empty std::function throws, so cases
    // without preparation pass this one that does nothing.
    const auto none = [](SessionRig&) {};
    const KeyCase cases[] = {
        {"1: lines",
         Qt::Key_1,
         {},
         [](SessionRig& r) { QTest::keyClick(&r.Pattern(), Qt::Key_3); },
         Kind(fkLines)},
        {"2: broken lines", Qt::Key_2, {}, none, Kind(fkBrokenLines)},
        {"3: curves", Qt::Key_3, {}, none, Kind(fkCurves)},
        {"4: triangles", Qt::Key_4, {}, none, Kind(fkTriangles)},
        {"5: rectangles", Qt::Key_5, {}, none, Kind(fkRectangles)},
        {"6: ellipses", Qt::Key_6, {}, none, Kind(fkEllipses)},
        {"digit of the current kind: the nodes again, the trail cleared",
         Qt::Key_1,
         {},
         none,
         Kind(fkLines)},
        // The kind is drawn with its own preset values, not with those the previous kind left
        // (here the lines' 4 nodes and 16 gradations), though no check box changes.
        {"3 draws curves with their own preset: 2 nodes, 8 gradations",
         Qt::Key_3,
         {},
         [](SessionRig& r) {
             // Edited in the working configuration while lines are still the current kind, so the
             // spin edits do not show these values until the key switches to curves.
             TFigurePreset& curves = r.panel().session().CurrentConfig.FigurePresets[fkCurves];
             curves.Nodes = 2;
             curves.Gradations = 8;
         },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             Kind(fkCurves)(was, now, r);
             EXPECT_EQ(r.Model().Engine.Nodes, 2);
             EXPECT_EQ(r.Model().Engine.CurveLast, 3);
             EXPECT_EQ(r.Model().Engine.Gradations, 8);
             // 128 / 8 is 16. Had the lines' 16 gradations been left in the engine, the range
             // would be 8.
             EXPECT_EQ(r.Model().Engine.ColorRange, 128 / 8);
             EXPECT_EQ(r.panel().nodesSpin->value(), 2);
             EXPECT_EQ(r.panel().gradationsSpin->value(), 8);
         }},
        {"3 with a closed preset: the box changes and reloads it, curves of 2 nodes",
         Qt::Key_3,
         {},
         [](SessionRig& r) {
             TFigurePreset& curves = r.panel().session().CurrentConfig.FigurePresets[fkCurves];
             curves.Nodes = 2;
             // Unlike the case before, the closed box now differs from the preset and has to
             // change on the way, which must not disturb the node count loaded with it.
             curves.Closed = 1;
         },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             Kind(fkCurves)(was, now, r);
             EXPECT_TRUE(r.panel().closedCheck->isChecked());
             EXPECT_TRUE(r.Model().Engine.Closed);
             EXPECT_EQ(r.Model().Engine.Nodes, 2);
             EXPECT_EQ(r.Model().Engine.CurveLast, 3);
         }},
        {"7 does nothing", Qt::Key_7, {}, none, Unchanged},
        {"keypad 3 does nothing", Qt::Key_3, Qt::KeypadModifier, none, Unchanged},
        {"keypad 6 does nothing", Qt::Key_6, Qt::KeypadModifier, none, Unchanged},
        {"Shift+3 is 3", Qt::Key_3, Qt::ShiftModifier, none, Kind(fkCurves)},
        {"the key Shift makes of 4 (#, scan code 13) is 4", Qt::Key_NumberSign, Qt::ShiftModifier,
         none, Kind(fkTriangles), 65535, 13},
        {"Ctrl+5 is 5", Qt::Key_5, Qt::ControlModifier, none, Kind(fkRectangles)},
        {"F1: I",
         Qt::Key_F1,
         {},
         [](SessionRig& r) { QTest::keyClick(&r.Pattern(), Qt::Key_F4); },
         Symmetry(1)},
        {"F2: II", Qt::Key_F2, {}, none, Symmetry(2)},
        {"F5: VIII", Qt::Key_F5, {}, none, Symmetry(5)},
        {"F10: XVIII", Qt::Key_F10, {}, none, Symmetry(10)},
        {"Alt+F7: XII", Qt::Key_F7, Qt::AltModifier, none, Symmetry(7)},
        {"F-key of the current order (IV, the configuration's): the trail cleared",
         Qt::Key_F3,
         {},
         none,
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             // Confirms that order 3 was already set; otherwise this would be one more ordinary
             // change of order and not the repeated one it is meant to cover.
             EXPECT_EQ(was.symmetry, 3);
             Symmetry(3)(was, now, r);
         }},
        {"F11 does nothing", Qt::Key_F11, {}, none, Unchanged},
        {"F12 does nothing", Qt::Key_F12, {}, none, Unchanged},
        {"Up: more sensitive",
         Qt::Key_Up,
         {},
         [](SessionRig& r) { SetSensitivity(r, 3); },
         Sensitivity(4, 20)},
        {"Up at 7 does nothing",
         Qt::Key_Up,
         {},
         [](SessionRig& r) { SetSensitivity(r, 7); },
         Sensitivity(7, 5)},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, [](SessionRig& r) { SetSensitivity(r, 6); },
         Sensitivity(7, 5)},
        {"Down: less sensitive",
         Qt::Key_Down,
         {},
         [](SessionRig& r) { SetSensitivity(r, 5); },
         Sensitivity(4, 20)},
        {"Down at 1 does nothing",
         Qt::Key_Down,
         {},
         [](SessionRig& r) { SetSensitivity(r, 1); },
         Sensitivity(1, 50)},
        {"Right: level up a sixteenth",
         Qt::Key_Right,
         {},
         [](SessionRig& r) { setLevel(r, 32768); },
         Level(32768 + 4095)},
        {"Right near the top stops at the top",
         Qt::Key_Right,
         {},
         [](SessionRig& r) { setLevel(r, 65000); },
         Level(65535)},
        {"Left: level down a sixteenth",
         Qt::Key_Left,
         {},
         [](SessionRig& r) { setLevel(r, 32768); },
         Level(32768 - 4095)},
        {"Left within a step of the bottom does nothing",
         Qt::Key_Left,
         {},
         [](SessionRig& r) { setLevel(r, 4095); },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             // The step is 65535 / 16 = 4095, the same as the level set. Even so the level is not
             // taken down to 0: it stays at 4095 and nothing is written.
             EXPECT_EQ(now.level, was.level);
             EXPECT_TRUE(r.mixer.writes.empty());
         }},
        {"Right with a level step of 0 does nothing",
         Qt::Key_Right,
         {},
         [](SessionRig& r) { setLevel(r, 5); },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             // The control's maximum is 10 here, and 10 / 16 in whole numbers is 0.
             EXPECT_EQ(r.panel().session().LevelStep, 0);
             EXPECT_EQ(now.level, was.level);
             EXPECT_TRUE(r.mixer.writes.empty());
         },
         10},
        {"Left with a level step of 0 does nothing",
         Qt::Key_Left,
         {},
         [](SessionRig& r) { setLevel(r, 5); },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             EXPECT_EQ(now.level, was.level);
             EXPECT_TRUE(r.mixer.writes.empty());
         },
         10},
        {"Space with alternation off does nothing", Qt::Key_Space, {}, none, Unchanged},
        {"Space with alternation on: the next buffer changes the pattern",
         Qt::Key_Space,
         {},
         [](SessionRig& r) {
             // The longest display time is set before alternation goes on, so the pattern cannot
             // change by itself during the three buffers taken before the key.
             r.panel().patternTimeSpin->setValue(3600);
             r.panel().alternationCheck->setChecked(true);
             // AlternationTicks returns a reference, so the count can be set. From 0 it is still
             // far below the limit of 108000 when Space is pressed.
             r.panel().session().AlternationTicks() = 0;
         },
         [](const KeyState& was, const KeyState& now, SessionRig& r) {
             // Space does not change the pattern itself; it sets the count to its limit, 3600 s x
             // 30 = 108000. The next buffer takes it past the limit, which picks a random pattern
             // and returns the count to 0.
             EXPECT_EQ(now.ticks, 3600 * 30);
             r.Buffer(SessionRig::Square(3000));
             EXPECT_EQ(r.panel().session().AlternationTicks(), 0);
             // A random pattern: orders IV..XVIII only; the configuration keeps its order.
             EXPECT_GE(r.Model().Engine.SymmetryOrder, 3);
             EXPECT_EQ(r.panel().session().CurrentConfig.Symmetry, was.config.Symmetry);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // Set before the rig opens, so that the panel comes up with this range and the level step
        // that follows from it.
        rig.mixer.devices[0].destinations[0].sources[0].controls[0].maximum = c.levelMaximum;
        rig.Open();
        rig.Session([&] {
            for (int i = 0; i < 5; ++i) rig.Buffer(SessionRig::Square(9000));
            c.before(rig);
            // The preparation may have cleared the trail, as pressing 3 or F4 does, so a few more
            // buffers put a figure back. Only then does a black picture after the key show that
            // the key cleared it.
            for (int i = 0; i < 3; ++i) rig.Buffer(SessionRig::Square(9000));
            ASSERT_FALSE(AllBlack(rig.Model().Picture));
            const KeyState was = State(rig);
            // Built by hand because QTest::keyClick takes no scan code. sendEvent delivers it at
            // once, so the key has been handled by the time the next line runs.
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
            QApplication::sendEvent(&rig.Pattern(), &press);
            // The screen shows what the key did to the picture at once.
            EXPECT_TRUE(rig.Screen() == rig.VisiblePicture());
            c.check(was, State(rig), rig);
            // None of the keys in the table may end the session; that is left to Esc, tested
            // below.
            EXPECT_TRUE(rig.Pattern().isVisible());
        });
        EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
    }
}

// Esc ends the session with any modifier; the panel shows what the keys left.
TEST(PatternWindow, EscEndsAndThePanelKeepsWhatTheKeysSet) {
    for (Qt::KeyboardModifiers m :
         {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
        SessionRig rig;
        ControlPanel& f = rig.Open();
        // Starts at the top position, so that the single Down below gives 6 and not the value the
        // configuration came with.
        f.sensitivitySlider->SetPosition(7);
        bool endedByEsc = false;
        rig.Session([&] {
            rig.Buffer(SessionRig::Square(9000));
            QTest::keyClick(&rig.Pattern(), Qt::Key_5);
            QTest::keyClick(&rig.Pattern(), Qt::Key_F6);
            QTest::keyClick(&rig.Pattern(), Qt::Key_Down);
            QTest::keyClick(&rig.Pattern(), Qt::Key_Escape, m);
            // Read straight after the key and still inside the session's body, so the window being
            // hidden is due to Esc and not to the session being wound up afterwards.
            endedByEsc = !rig.Pattern().isVisible();
        });
        EXPECT_TRUE(endedByEsc);
        // From here on the session is over: the buttons and slider must still stand where the keys
        // put them, and the working configuration must agree with them.
        EXPECT_TRUE(f.rectanglesButton->Down());
        EXPECT_TRUE(f.orderXButton->Down());
        EXPECT_EQ(f.sensitivitySlider->Position(), 6);
        EXPECT_EQ(f.session().CurrentConfig.FigureKind, fkRectangles);
        EXPECT_EQ(f.session().CurrentConfig.Symmetry, 6);
        EXPECT_EQ(f.session().CurrentConfig.Sensitivity, 6);
    }
}

} // namespace
