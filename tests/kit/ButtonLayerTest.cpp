// TButtonLayer and the hit timer: glyph states, Down, radio behaviour, caption shift, the
// glyph-shaped hit test, fades and their reversal, and resizing to the glyph.
#include "LayerTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

using namespace layertest;

namespace {

// A button with 20 × 20 glyphs, up red and down green, over a grey parent layer.
struct ButtonFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the button goes before the panel and the panel
    // before the form. Each child thus leaves its parent while that parent still exists, and no
    // parent is left to delete a member it does not own.
    Form form;
    TLayer panel{&form};
    TButtonLayer button{&panel};
    std::unique_ptr<TChannel> up = FlatGlyph(20, 20, 200, 0, 0);
    std::unique_ptr<TChannel> dn = FlatGlyph(20, 20, 0, 200, 0);

    // The button at (30, 30) takes the glyph's 20 × 20, so it covers window pixels 30..49. The
    // tests rely on this: window point (40, 40) is its centre and (150, 100) is bare panel.
    void SetUp() override {
        panel.setGeometry(0, 0, 200, 120);
        panel.SetColor(RGBColor(100, 100, 100));
        button.move(30, 30);
        button.SetGlyphDn(dn.get());
        button.SetGlyphUp(up.get());
        ASSERT_TRUE(form.ShowAndWait());
        // The hit timer outlives a single test, and the tests count its ticks and check Enabled().
        // A fade still queued here would add steps or keep the timer running, so each one is
        // dropped before the body starts.
        for (FadeTarget* b : HitTimer()->FadeButtons()) HitTimer()->CancelFade(b);
    }
    // Runs before the fixture's members are destroyed, so a test that ends in the middle of a fade
    // does not hand a running timer to the next one.
    void TearDown() override { HitTimer()->CancelFade(&button); }

    // The coordinates are the button's own, and the default is the middle of a 20 × 20 glyph. The
    // picture is taken first, and its result dropped, so that pending changes are painted before
    // the buffer is read.
    QColor Shown(int x = 10, int y = 10) {
        form.Picture();
        return BufferPixel(*button.Buffer(), x, y);
    }
    QWindow* Win() { return form.windowHandle(); }
};

// (e × L + c × (256 − L)) shr 8 for one byte.
int Blend(int e, int c, int level) {
    // Worked: red 200 over grey 100 at level 64 is (12800 + 19200) >> 8 = 125, and a zero byte
    // gives 19200 >> 8 = 75. Level 255 falls just short of the glyph: 51100 >> 8 = 199.
    return (e * level + c * (256 - level)) >> 8;
}

// Pins the defaults that later tests build on: GlyphInactive 64 is also the starting level, and
// GlyphActive is 255. Without a glyph there is nothing solid to hit, so even the middle of the
// button is transparent to the mouse.
TEST(ButtonLayer, FreshButtonShowsNothingAndLetsTheMouseThrough) {
    TButtonLayer b;
    b.resize(30, 30);
    EXPECT_EQ(b.Color(), clNone);
    EXPECT_FALSE(b.ParentColor());
    EXPECT_EQ(b.GlyphLevel(), 64);
    EXPECT_EQ(b.GlyphActive(), 255);
    EXPECT_EQ(b.GlyphInactive(), 64);
    EXPECT_EQ(b.MaskAlign(), aCenter);
    EXPECT_FALSE(b.CurrentGlyph()->Allocated());
    EXPECT_EQ(b.HitTest(QPoint(15, 15)), TCustomControl::HTTRANSPARENT);
    b.SetDown(true);
    EXPECT_EQ(b.size(), QSize(30, 30)) << "no glyph: the bounds stay";
}

// Covers the size rule, glyph width plus both offsets, and the plain blend without a mask.
TEST_F(ButtonFixture, GlyphUpSizesTheButtonAndBlendsAtItsLevel) {
    EXPECT_EQ(button.size(), QSize(20, 20));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
    EXPECT_EQ(Shown(), QColor(Blend(200, 100, 64), Blend(0, 100, 64), Blend(0, 100, 64)));
    button.SetOffsetLeft(3);
    button.SetOffsetRight(5);
    button.SetGlyphUp(up.get()); // a new GlyphUp applies the size again
    // 3 + 20 + 5 = 28. The left offset also moves the drawing, which is why the glyph's middle is
    // read at x 13 below, while x 1 lies in the margin of columns 0..2.
    EXPECT_EQ(button.size(), QSize(28, 20));
    // The panel's level: setting GlyphInactive to 164 brings the level along.
    button.SetGlyphInactive(164);
    EXPECT_EQ(button.GlyphLevel(), 164);
    EXPECT_EQ(Shown(13, 10), QColor(Blend(200, 100, 164), Blend(0, 100, 164), Blend(0, 100, 164)));
    EXPECT_EQ(Shown(1, 10), QColor(100, 100, 100)) << "the offset margin shows the panel";
}

TEST_F(ButtonFixture, GlyphThroughAMask) {
    // Left half full, right half empty, so one picture shows both the glyph and the untouched
    // panel.
    auto m = MakeMask(20, 20, [](int x, int) { return x < 10 ? 255 : 0; });
    button.SetMask(m.get());
    // Full mask at full level copies the glyph's colour, so red is exactly 200 here. The same
    // level without a mask blends to 199.
    button.SetGlyphInactive(255);
    EXPECT_EQ(Shown(5, 5), QColor(200, 0, 0));
    EXPECT_EQ(Shown(15, 5), QColor(100, 100, 100));
    // The mask decides where the mouse is taken.
    EXPECT_EQ(button.HitTest(QPoint(5, 5)), TCustomControl::HTCLIENT);
    EXPECT_EQ(button.HitTest(QPoint(15, 5)), TCustomControl::HTTRANSPARENT);
    // Solid above 128 only, row 0 at the top.
    auto rows = MakeMask(20, 20, [](int, int y) { return y < 5 ? 129 : 128; });
    button.SetMask(rows.get());
    // Row 2 holds 129 and row 17 holds 128. If the mask were read from the bottom up, row 17 would
    // land on a solid row and both answers would swap.
    EXPECT_EQ(button.HitTest(QPoint(15, 2)), TCustomControl::HTCLIENT);
    EXPECT_EQ(button.HitTest(QPoint(15, 17)), TCustomControl::HTTRANSPARENT);
}

// Down set by code, not by the mouse: it picks the glyph and shifts the caption on its own. The
// second half checks what loading a glyph does while the button is down.
TEST_F(ButtonFixture, DownSwapsGlyphAndShiftsCaption) {
    EXPECT_FALSE(button.PressShiftsCaption());
    button.SetDown(true);
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphDn());
    EXPECT_TRUE(button.CaptionShift()) << "Down shifts the caption whatever PressShiftsCaption is";
    EXPECT_EQ(Shown(), QColor(Blend(0, 100, 64), Blend(200, 100, 64), Blend(0, 100, 64)));
    // Loading GlyphDn while down does not repaint.
    form.Picture();
    // Counted after a picture has been taken, so earlier changes are already painted and a rise
    // could come only from the SetGlyphDn call.
    const int dirty = button.DirtyCount();
    button.SetGlyphDn(up.get());
    EXPECT_EQ(button.DirtyCount(), dirty);
    button.SetDown(false);
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
    EXPECT_FALSE(button.CaptionShift());
    // GlyphUp changed while down: the up picture shows at once.
    button.SetDown(true);
    // From here the glyph shown and Down disagree on purpose: the up picture appears although Down
    // stays true. Code must not infer one from the other.
    button.SetGlyphUp(up.get());
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
    EXPECT_TRUE(button.Down());
}

// The order on release matters: clicked and mouseUp both run while the down glyph is still
// current, and only then does the up glyph return. Handlers that look at the button therefore see
// it pressed.
TEST_F(ButtonFixture, MousePressShowsDownGlyphUntilHandlersReturn) {
    button.SetPressShiftsCaption(true);
    QStringList log;
    QObject::connect(
        &button, &TLayer::mouseDown,
        [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) { log << "down"; });
    QObject::connect(&button, &TLayer::clicked, [&](TLayer*) {
        log << QString("click %1").arg(button.CurrentGlyph() == button.GlyphDn() ? "dn" : "up");
    });
    QObject::connect(
        &button, &TLayer::mouseUp, [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) {
            log << QString("up %1").arg(button.CurrentGlyph() == button.GlyphDn() ? "dn" : "up");
        });
    // The window receives the event, so the point is in window coordinates and the press finds the
    // button through its hit test.
    QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphDn());
    EXPECT_TRUE(button.CaptionShift());
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
    EXPECT_FALSE(button.CaptionShift());
    EXPECT_EQ(log.join(", "), "down, click dn, up dn");
    EXPECT_FALSE(button.Down()) << "the mouse never changes Down";

    // Released outside: mouseUp without clicked.
    log.clear();
    // The delay of 1000 ms keeps this press from pairing with the previous one as a double click,
    // which would change the log.
    QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(40, 40), 1000);
    QTest::mouseMove(Win(), QPoint(150, 100));
    // The button keeps the mouse from press to release, so it still gets mouseUp at a point over
    // the panel. clicked needs the release inside, hence its absence from the log.
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(log.join(", "), "down, up dn");
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
}

TEST_F(ButtonFixture, MousePressLeavesTheCaptionWhenPressShiftsCaptionIsOff) {
    QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphDn());
    EXPECT_FALSE(button.CaptionShift());
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(40, 40));
}

// For a radio button the mouse alone swaps no glyph; the picture follows Down, which a handler has
// to set.
TEST_F(ButtonFixture, RadioButtonChangesOnlyThroughDown) {
    button.SetRadioButton(true);
    // Stands in for the owner of a radio group, which sets Down when told of the press.
    const QMetaObject::Connection pressed =
        QObject::connect(&button, &TLayer::mouseDown, [&] { button.SetDown(true); });
    QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphDn());
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphDn()) << "release leaves a radio button down";
    EXPECT_TRUE(button.Down());
    // With the handler gone, the next press shows what the button does by itself.
    QObject::disconnect(pressed);
    button.SetDown(false);
    QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(40, 40), 1000);
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp()) << "pressing alone changes nothing";
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(40, 40));
}

// The log records the glyph as each mouseDown handler runs. The second press sends doubleClicked
// and then mouseDown, and its release sends mouseUp without a second clicked.
TEST_F(ButtonFixture, DoubleClickSecondPressIsNotAPress) {
    QStringList log;
    QObject::connect(
        &button, &TLayer::mouseDown, [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) {
            log << QString("down %1").arg(button.CurrentGlyph() == button.GlyphDn() ? "dn" : "up");
        });
    QObject::connect(&button, &TLayer::doubleClicked, [&](TLayer*) { log << "dblclick"; });
    QObject::connect(&button, &TLayer::clicked, [&](TLayer*) { log << "click"; });
    QObject::connect(&button, &TLayer::mouseUp,
                     [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) { log << "up"; });
    // Press, release, press, release; the second press is the double click.
    QTest::mouseDClick(Win(), Qt::LeftButton, {}, QPoint(40, 40));
    // First press (the glyph goes down after mouseDown), then the double click's press.
    EXPECT_EQ(log.join(", "), "down up, click, up, dblclick, down up, up");
    EXPECT_EQ(button.CurrentGlyph(), button.GlyphUp());
}

TEST_F(ButtonFixture, HitTestFollowsTheGlyphPlaceInTheClientRect) {
    // Offsets 0 left, 10 right: the glyph is drawn at 0..19 of a 30-wide button, but the mouse
    // is taken where the glyph sits centred in the whole client rectangle, 5..24.
    button.SetOffsetRight(10);
    button.SetGlyphUp(up.get());
    // 0 + 20 + 10 = 30 wide. Centring the glyph leaves (30 - 20) / 2 = 5 columns on each side, so
    // x 2 misses although the glyph is painted there, and x 24 is the last column that hits.
    ASSERT_EQ(button.size(), QSize(30, 20));
    EXPECT_EQ(button.HitTest(QPoint(2, 10)), TCustomControl::HTTRANSPARENT);
    EXPECT_EQ(button.HitTest(QPoint(6, 10)), TCustomControl::HTCLIENT);
    EXPECT_EQ(button.HitTest(QPoint(24, 10)), TCustomControl::HTCLIENT);
    EXPECT_EQ(button.HitTest(QPoint(26, 10)), TCustomControl::HTTRANSPARENT);
    int presses = 0;
    QObject::connect(&panel, &TLayer::mouseDown,
                     [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) { ++presses; });
    QTest::mouseClick(Win(), Qt::LeftButton, {}, QPoint(31, 40)); // x 1 in the button
    EXPECT_EQ(presses, 1) << "the press reaches the panel beneath";
}

// Four ticks cover the whole way, and each level is worked out from the step number with the
// fraction dropped. From 164 to 255 is 91: 164 + 91 × 1 / 4 = 186, then 209, 232 and 255. Falling
// uses the same four rungs in reverse, so no rounding error builds up.
TEST_F(ButtonFixture, FadeLevelsWithThePanelValues) {
    button.SetGlyphInactive(164);
    button.SetFadeActive(true);
    THitTimer& t = *HitTimer();
    EXPECT_EQ(t.Interval(), 50);

    // The pointer is first put on the panel so that the next move really enters the button,
    // wherever an earlier test left it.
    QTest::mouseMove(Win(), QPoint(150, 100));
    QTest::mouseMove(Win(), QPoint(40, 40)); // enter
    EXPECT_TRUE(t.Enabled());
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i) {
        // Called by hand instead of waiting for the 50 ms interval, which gives exactly one level
        // per call.
        t.FadeStep();
        levels.push_back(button.GlyphLevel());
    }
    EXPECT_EQ(levels, std::vector<int>({186, 209, 232, 255}));
    EXPECT_FALSE(t.Enabled()) << "the last fade ended";
    EXPECT_EQ(Shown(), QColor(Blend(200, 100, 255), Blend(0, 100, 255), Blend(0, 100, 255)));

    QTest::mouseMove(Win(), QPoint(150, 100)); // leave
    levels.clear();
    for (int i = 0; i < 4; ++i) {
        t.FadeStep();
        levels.push_back(button.GlyphLevel());
    }
    EXPECT_EQ(levels, std::vector<int>({232, 209, 186, 164}));
    EXPECT_FALSE(t.Enabled());
    t.FadeStep(); // a tick with nothing to do
    EXPECT_EQ(button.GlyphLevel(), 164);
}

// The only test here that lets real ticks run the whole fade; it checks that the timer stops by
// itself at the end.
TEST_F(ButtonFixture, TheTimerDrivesTheFade) {
    button.SetGlyphInactive(164);
    button.SetFadeActive(true);
    std::vector<int> seen;
    HitTimer()->FadeIn(&button);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        // The condition is polled more often than the timer ticks, so a level is noted only when
        // it differs from the last one. The first entry, 164, is the level before any tick.
        if (seen.empty() || seen.back() != button.GlyphLevel()) seen.push_back(button.GlyphLevel());
        return !HitTimer()->Enabled();
    }));
    EXPECT_EQ(seen, std::vector<int>({164, 186, 209, 232, 255}));
}

// FadeActive governs only the way up. With it off, entering jumps to 255, while leaving still
// fades in four steps: 64 + 191 × 3 / 4 = 207, then 64 + 191 × 2 / 4 = 159.
TEST_F(ButtonFixture, DefaultsJumpUpAndFadeDown) {
    THitTimer& t = *HitTimer();
    QTest::mouseMove(Win(), QPoint(150, 100));
    QTest::mouseMove(Win(), QPoint(40, 40));
    EXPECT_EQ(button.GlyphLevel(), 255) << "FadeActive off: at once";
    EXPECT_FALSE(t.Enabled());
    QTest::mouseMove(Win(), QPoint(150, 100));
    std::vector<int> levels;
    for (int i = 0; i < 2; ++i) {
        t.FadeStep();
        levels.push_back(button.GlyphLevel());
    }
    EXPECT_EQ(levels, std::vector<int>({207, 159}));
    // Entering during the fade down cancels it and shows GlyphActive at once.
    QTest::mouseMove(Win(), QPoint(40, 40));
    EXPECT_EQ(button.GlyphLevel(), 255);
    EXPECT_EQ(t.StateOf(&button), -1);
    EXPECT_FALSE(t.Enabled());
}

// A reversal continues from the rung reached, while a second request in the same direction starts
// over.
TEST_F(ButtonFixture, ReversedFadeTakesOnlyTheStepsBack) {
    THitTimer& t = *HitTimer();
    button.SetFadeActive(true);
    button.SetGlyphInactive(164);
    button.SetGlyphLevel(255);
    t.FadeOut(&button);
    t.FadeStep();
    EXPECT_EQ(button.GlyphLevel(), 232);
    t.FadeIn(&button); // reversal after one step: one step back
    // The state holds the direction flag together with the number of steps still to go, here one.
    // A button with no fade queued reports -1.
    EXPECT_EQ(t.StateOf(&button), int64_t(THitTimer::kFadeUp | 1));
    t.FadeStep();
    EXPECT_EQ(button.GlyphLevel(), 255);
    EXPECT_EQ(t.StateOf(&button), -1);

    // Two enter notices restart the fade at its first step.
    button.SetGlyphLevel(164);
    t.FadeIn(&button);
    t.FadeStep();
    t.FadeStep();
    EXPECT_EQ(button.GlyphLevel(), 209);
    // The level is taken from the restarted step count, not from the level shown, so it drops from
    // 209 back to 186 instead of going on to 232.
    t.FadeIn(&button);
    t.FadeStep();
    EXPECT_EQ(button.GlyphLevel(), 186);
    t.CancelFade(&button);
    EXPECT_FALSE(t.Enabled());
}

TEST_F(ButtonFixture, AReversalAtAnyStepTakesBackOnlyTheStepsTaken) {
    // Fading down from 255 toward 164, reversed after n ticks: the state becomes n steps up
    // (one tick at least), and the levels climb back along the same ladder.
    struct Case {
        // Ticks run before the reversal, and so also the steps left in the state after it. Zero
        // still costs one tick, which sets the end level 255 and removes the fade.
        int ticksDown;
        std::vector<int> falling, rising;
    };
    const Case cases[] = {{0, {}, {255}},
                          {1, {232}, {255}},
                          {2, {232, 209}, {232, 255}},
                          {3, {232, 209, 186}, {209, 232, 255}}};
    THitTimer& t = *HitTimer();
    button.SetGlyphInactive(164);
    for (const Case& c : cases) {
        button.SetGlyphLevel(255);
        t.FadeOut(&button);
        std::vector<int> falling, rising;
        for (int i = 0; i < c.ticksDown; ++i) {
            t.FadeStep();
            falling.push_back(button.GlyphLevel());
        }
        t.FadeIn(&button);
        EXPECT_EQ(t.StateOf(&button), int64_t(THitTimer::kFadeUp | uint32_t(c.ticksDown)));
        // The limit of eight ticks is twice a full fade: a fade that never ended would fail the
        // comparison below instead of hanging the test.
        for (int guard = 0; guard < 8 && t.StateOf(&button) >= 0; ++guard) {
            t.FadeStep();
            rising.push_back(button.GlyphLevel());
        }
        EXPECT_EQ(falling, c.falling) << c.ticksDown;
        EXPECT_EQ(rising, c.rising) << c.ticksDown;
        EXPECT_FALSE(t.Enabled());
    }
}

// With both ends at 90 there is nothing to step through, so neither entering nor leaving may queue
// a fade or start the timer.
TEST_F(ButtonFixture, EqualLevelsNeverQueueAFade) {
    button.SetFadeActive(true);
    button.SetGlyphActive(90);
    button.SetGlyphInactive(90);
    QTest::mouseMove(Win(), QPoint(150, 100));
    QTest::mouseMove(Win(), QPoint(40, 40));
    EXPECT_EQ(HitTimer()->StateOf(&button), -1);
    EXPECT_EQ(button.GlyphLevel(), 90);
    QTest::mouseMove(Win(), QPoint(150, 100));
    EXPECT_EQ(HitTimer()->StateOf(&button), -1);
    EXPECT_FALSE(HitTimer()->Enabled());
}

// Uses a timer of its own and steps it by hand. The three fades start one tick apart, so they also
// end one tick apart.
TEST(HitTimer, SeveralButtonsAndRemovalDuringTheWalk) {
    THitTimer t;
    TButtonLayer a, b, c;
    for (TButtonLayer* x : {&a, &b, &c}) x->SetGlyphLevel(255);
    t.FadeOut(&a);
    t.FadeStep();
    t.FadeOut(&b);
    t.FadeStep();
    t.FadeOut(&c);
    t.FadeStep();
    t.FadeStep(); // a ends here and is removed in the middle of the walk
    EXPECT_EQ(t.StateOf(&a), -1);
    EXPECT_EQ(a.GlyphLevel(), 64);
    // After four ticks a has had 4 steps, b 3 and c 2, giving 64, 111 and 159. If removing a made
    // the walk skip its neighbour, b would still be at 159.
    EXPECT_EQ(b.GlyphLevel(), 111);
    EXPECT_EQ(c.GlyphLevel(), 159);
    EXPECT_EQ(t.FadeButtons().size(), 2u);
    EXPECT_TRUE(t.Enabled());
    t.FadeStep();
    t.FadeStep();
    EXPECT_EQ(c.GlyphLevel(), 64);
    EXPECT_FALSE(t.Enabled());
}

// A button has to take itself off the timer when destroyed, otherwise the next tick would reach a
// dead object.
TEST(HitTimer, DestroyedButtonLeavesTheTimer) {
    auto b = std::make_unique<TButtonLayer>();
    b->SetGlyphLevel(255);
    HitTimer()->FadeOut(b.get());
    EXPECT_TRUE(HitTimer()->Enabled());
    // Converted while the button is alive and used afterwards only as a key to look up; it must
    // not be dereferenced.
    const FadeTarget* raw = b.get();
    b.reset();
    EXPECT_EQ(HitTimer()->StateOf(raw), -1);
    EXPECT_FALSE(HitTimer()->Enabled());
}

// The glyphs are set by property name, so the test also covers the names and the string
// conversion. GlyphUp fixes the size, and the middle of each shape must take the mouse.
TEST(ButtonLayer, PanelGlyphsLoadFromResources) {
    struct Case {
        const char* up;
        const char* dn;
        QSize size;
    };
    const Case cases[] = {{":/glyphs/round41_up.dat", ":/glyphs/round41_dn.dat", {41, 41}},
                          {":/glyphs/round18_up.dat", ":/glyphs/round18_dn.dat", {18, 18}},
                          {":/glyphs/oval77x25_up.dat", ":/glyphs/oval77x25_dn.dat", {77, 25}},
                          {":/glyphs/oval110x41_up.dat", ":/glyphs/oval110x41_dn.dat", {110, 41}}};
    for (const Case& c : cases) {
        TButtonLayer b;
        b.setProperty("GlyphDnResource", QString(c.dn));
        b.setProperty("GlyphUpResource", QString(c.up));
        EXPECT_EQ(b.size(), c.size) << c.up;
        EXPECT_EQ(b.HitTest(QPoint(c.size.width() / 2, c.size.height() / 2)),
                  TCustomControl::HTCLIENT);
        b.SetDown(true);
        EXPECT_EQ(b.GlyphDn()->Width(), c.size.width());
    }
    TButtonLayer b;
    EXPECT_THROW(b.SetGlyphUpResource(":/glyphs/missing.dat"), EChannelError);
}

// A resource read again, into a glyph or a mask, gives what decoding it afresh gives.
TEST(ButtonLayer, ResourcesReadAgainAreTheSame) {
    // Each resource is read twice as a glyph and twice as a mask, so a result kept from one kind
    // of read must not leak into the other.
    for (const char* path : {":/glyphs/round41_up.dat", ":/glyphs/round41_up_mask@2x.dat"})
        for (bool mask : {false, true})
            for (int read = 0; read < 2; ++read) {
                SCOPED_TRACE(testing::Message() << path << " mask " << mask << " read " << read);
                TChannel fresh(mask), loaded(mask);
                QFile file(QString::fromLatin1(path));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                fresh.ReadData(file);
                LoadChannelData(loaded, QString::fromLatin1(path));
                ASSERT_TRUE(loaded.Allocated());
                EXPECT_EQ(loaded.Size(), fresh.Size());
                // 256 palette entries of 4 bytes each. The palette is compared separately from the
                // written data, which covers the rest of the channel.
                EXPECT_EQ(std::memcmp(loaded.Palette(), fresh.Palette(), 1024), 0);
                EXPECT_EQ(loaded.WriteData(), fresh.WriteData());
            }
    TChannel kept(false);
    LoadChannelData(kept, QStringLiteral(":/glyphs/round41_up.dat"));
    EXPECT_THROW(LoadChannelData(kept, QStringLiteral(":/glyphs/missing.dat")), EChannelError);
    EXPECT_TRUE(kept.Allocated()) << "a resource that is not there leaves the channel as it was";
}

// At one device pixel a point the art for two is not read at all: damaged art beside a glyph
// is neither raised nor told, and the glyph is painted as it is.
TEST(ButtonLayer, ScaledArtIsNotReadAtOnePixelAPoint) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        WriteFileIn(QDir(dir.path()), name, bytes);
    };
    write("damaged.dat", FlatGlyph(20, 20, 200, 0, 0)->WriteData());
    // The length is given because the zero bytes would otherwise end the string after its first
    // byte: 4 bytes plus 24 of text make 28.
    write("damaged@2x.dat", QByteArray("\x07\0\0\0no header of seven bytes", 28));
    write("damaged_mask@2x.dat", FlatMask(40, 40, 255)->WriteData());
    // Set up before any art is loaded, so a box raised at any point of the test is recorded.
    testsupport::MessageBoxCatcher boxes;
    Form form(QSize(100, 60), QColor(60, 90, 40));
    TButtonLayer b(&form);
    b.setGeometry(10, 10, 20, 20);
    EXPECT_NO_THROW(b.SetGlyphUpResource(dir.filePath("damaged.dat")));
    EXPECT_NO_THROW(b.SetGlyphDnResource(dir.filePath("damaged.dat")));
    b.SetGlyphLevel(255);
    ASSERT_TRUE(form.ShowAndWait());
    // Both states come from the same file, so the picture stays the same, but the down glyph's
    // path through painting is used too.
    b.SetDown(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.PaintsScaledGlyph());
    const QRgb shown = form.Picture().pixel(20, 20); // the glyph at its level, over the ground
    // Level 255 leaves a trace of the ground: (200 × 255 + 60) >> 8 = 199, hence the tolerance.
    // Green is 90 >> 8 = 0.
    EXPECT_NEAR(qRed(shown), 200, 2);
    EXPECT_EQ(qGreen(shown), 0);
    // One more round of events, so that a message queued during painting has the chance to appear
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(';').toStdString();
}

// At one device pixel a point the art for two beside a glyph changes nothing: a button read
// from the resources paints exactly what one given the same glyph by value paints.
TEST(ButtonLayer, ScaledArtLeavesOnePixelAPointAlone) {
    for (const char* up : {":/glyphs/round41_up.dat", ":/glyphs/oval77x25_up.dat"}) {
        Form form(QSize(200, 120), QColor(60, 90, 40));
        TButtonLayer fromResource(&form), byValue(&form);
        fromResource.setGeometry(10, 10, 41, 41);
        byValue.setGeometry(100, 10, 41, 41);
        for (TButtonLayer* b : {&fromResource, &byValue}) b->SetLayerRegion(lrElliptic);
        fromResource.SetGlyphUpResource(up);
        // Only the channel is handed over, not the path, so this button has no file name from
        // which to find art for two.
        byValue.SetGlyphUp(fromResource.GlyphUp());
        for (TButtonLayer* b : {&fromResource, &byValue}) b->SetGlyphLevel(200);
        ASSERT_TRUE(form.ShowAndWait());
        EXPECT_FALSE(fromResource.PaintsScaledGlyph()) << up;
        // The region was set while the button was 41 × 41, and that ellipse is expected for the 77
        // × 25 glyph as well: resizing to the glyph does not rebuild it.
        EXPECT_EQ(fromResource.mask(), QRegion(QRect(0, 0, 41, 41), QRegion::Ellipse)) << up;
        const QImage shot = form.Picture();
        const QSize size = fromResource.size();
        // Both buttons are cut from one picture. Even at 77 wide the first ends at x 86, short of
        // the second at 100, so neither cut contains the other button.
        EXPECT_EQ(shot.copy(QRect(QPoint(10, 10), size)), shot.copy(QRect(QPoint(100, 10), size)))
            << up;
        // Two buttons that painted nothing would also be equal, so the middle must differ from the
        // form's ground colour.
        EXPECT_NE(shot.pixel(10 + size.width() / 2, 10 + size.height() / 2), qRgb(60, 90, 40));
    }
}

} // namespace
