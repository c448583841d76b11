// The session model without a window, as the offline renderer drives it: a configuration
// applied the way the panel's controls take it (each value brought into its control's range,
// passed on only when it changes, the working copy holding what the controls show), Start's
// set-up, and the path of each buffer.
#include "app/PatternSession.h"
#include "app/Analysis.h"
#include "app/ConfigRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

TConfigRecord BuiltIn() {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("Основная"));
    return r;
}

// An offline session of width x height whose one configuration is record, applied at its
// start-up as the renderer applies the chosen configuration.
std::unique_ptr<PatternSession> SessionWith(const TConfigRecord& record, int width, int height) {
    auto session =
        std::make_unique<PatternSession>(QSize(width, height), PatternSession::Mode::Offline);
    session->Store.ConfigList[0] = record;
    session->startUp(false);
    return session;
}

std::vector<int16_t> Square(int16_t amplitude, int period, int count, int offset = 0) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(((i + offset) % period) < period / 2 ? amplitude : -amplitude);
    return s;
}

TEST(PatternSession, BuiltInConfigurationBroughtIntoRange) {
    auto owned = SessionWith(BuiltIn(), 320, 240);
    PatternSession& session = *owned;
    // Sensitivity 0 becomes the trackbar's 1 (threshold 50); line width 0 the spin edit's 1.
    EXPECT_EQ(session.CurrentConfig.Sensitivity, 1);
    EXPECT_EQ(session.Engine.Threshold, 50);
    EXPECT_EQ(session.CurrentConfig.LineWidth, 1);
    EXPECT_EQ(session.MaxLineWidth(), 1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    EXPECT_EQ(session.Engine.Kind, fkLines);
    EXPECT_FALSE(session.AlternationOn());
    EXPECT_FALSE(session.FixedLineWidthOn());
    // The scroll bar already stands at 15, so only Start passes the overlap on.
    EXPECT_EQ(session.Engine.Overlap, 0);
    session.start(1);
    EXPECT_EQ(session.Engine.Overlap, 15);
}

TEST(PatternSession, DamagedValuesStayWithinTheControls) {
    TConfigRecord r = BuiltIn();
    r.FigureKind = 9;
    r.Symmetry = 0;
    r.Sensitivity = 12;
    r.Overlap = 45;
    r.PatternTime = 0;
    r.LineWidth = 99;
    r.Alternation = 7;
    r.FixedLineWidth = 2;
    auto owned = SessionWith(r, 320, 240);
    PatternSession& session = *owned;
    EXPECT_EQ(session.CurrentConfig.FigureKind, fkEllipses);
    EXPECT_EQ(session.Engine.Kind, fkEllipses);
    EXPECT_EQ(session.CurrentConfig.Symmetry, 1);
    // The trackbar already stands at 7 and the display time at 2: their handlers do not run,
    // yet the working copy holds what the controls show, not what the record holds.
    EXPECT_EQ(session.value(PatternSession::Sensitivity), 7);
    EXPECT_EQ(session.CurrentConfig.Sensitivity, 7);
    EXPECT_EQ(session.Engine.Threshold, 5);
    EXPECT_EQ(session.value(PatternSession::PatternTime), 2);
    EXPECT_EQ(session.CurrentConfig.PatternTime, 2);
    EXPECT_EQ(session.CurrentConfig.Overlap, 30);
    EXPECT_EQ(session.Engine.WedgeSlope, 0.0L);
    EXPECT_EQ(session.CurrentConfig.LineWidth, 20);
    EXPECT_EQ(session.MaxLineWidth(), 20);
    EXPECT_TRUE(session.AlternationOn());
    EXPECT_EQ(session.CurrentConfig.Alternation, 1);
    EXPECT_TRUE(session.FixedLineWidthOn());
    EXPECT_EQ(session.CurrentConfig.FixedLineWidth, 1);
    session.start(1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 1);
}

// The engine counts the display time of the working copy, which holds what the spin edit
// (2..3600, standing at 2) shows: a stored time outside the range counts as the spin edit's
// end, whether or not the spin edit had to move to show it.
TEST(PatternSession, DisplayTimeIsTheOneTheSpinEditShows) {
    const struct {
        int32_t stored;
        int firstChange; // buffer after Start whose frame takes a random pattern
    } cases[] = {{0, 61}, {-5, 61}, {1, 61}, {2, 61}, {3, 91}, {-143165576, 61}, {100000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TConfigRecord r = BuiltIn();
        r.Alternation = 1;
        r.PatternTime = c.stored;
        auto owned = SessionWith(r, 160, 120);
        PatternSession& session = *owned;
        session.start(5);
        const std::vector<int16_t> quiet(kBufferSamples, 0);
        int changed = 0;
        for (int b = 1; b <= 200 && changed == 0; ++b) {
            session.takeBuffer(quiet.data());
            if (session.AlternationTicks() == 0) changed = b;
        }
        EXPECT_EQ(changed, c.firstChange);
    }
}

// Space asks for the next pattern through the display time of the working copy, which holds
// the spin edit's 3600 however large the stored time: the next buffer changes the pattern.
TEST(PatternSession, SpaceAfterAHugeStoredDisplayTimeChangesAtTheNextBuffer) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 3600;
    auto owned = SessionWith(r, 160, 120);
    PatternSession& session = *owned;
    // The spin edit already shows 3600 when the damaged time comes: it does not move.
    r.PatternTime = 100000000; // x 30 is beyond an int32
    session.Store.ConfigList[0] = r;
    session.applyConfig();
    EXPECT_EQ(session.CurrentConfig.PatternTime, 3600);
    session.start(5);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    session.takeBuffer(quiet.data());
    session.nextPatternNow();
    EXPECT_EQ(session.AlternationTicks(), 3600 * 30);
    session.takeBuffer(quiet.data());
    EXPECT_EQ(session.AlternationTicks(), 0);
}

// A session of random patterns leaves the engine with a random kind's values; the next Start
// draws the configured figure with its own preset again.
TEST(PatternSession, StartAfterRandomPatternsUsesTheConfiguredPreset) {
    TConfigRecord r = BuiltIn();
    for (TFigurePreset& p : r.FigurePresets) p = {0, 0, {}, 100, 2, 2};
    r.FigureKind = fkBrokenLines;
    r.FigurePresets[fkBrokenLines] = {0, 1, {}, 50, 8, 32};
    r.Alternation = 1;
    r.PatternTime = 2;
    auto owned = SessionWith(r, 200, 120);
    PatternSession& session = *owned;
    session.start(11);
    std::vector<int16_t> loud = Square(8000, 20, kBufferSamples);
    // Random patterns until one of another kind is shown.
    for (int b = 0; b < 2000 && (session.Engine.Kind == fkBrokenLines || b < 61); ++b)
        session.takeBuffer(loud.data());
    ASSERT_NE(session.Engine.Kind, fkBrokenLines);
    session.endSession();
    session.start(12);
    EXPECT_EQ(session.Engine.Kind, fkBrokenLines);
    EXPECT_EQ(session.Engine.Nodes, 8);
    EXPECT_EQ(session.Engine.Gradations, 32);
    EXPECT_EQ(session.Engine.ColorRange, 128 / 32);
    EXPECT_TRUE(session.Engine.Closed);
    EXPECT_FALSE(session.Engine.Filled);
    EXPECT_EQ(session.value(PatternSession::Nodes), 8);
    EXPECT_EQ(session.value(PatternSession::Gradations), 32);
}

// Applying a second configuration starts from the values the first one left on the controls.
TEST(PatternSession, ControlsKeepTheirValuesBetweenApplications) {
    TConfigRecord a = BuiltIn();
    a.PatternTime = 30;
    a.Sensitivity = 3;
    auto owned = SessionWith(a, 160, 120);
    PatternSession& session = *owned;
    EXPECT_EQ(session.Engine.Threshold, 30);
    TConfigRecord b = BuiltIn();
    b.PatternTime = 1; // the spin edit goes from 30 to 2: its handler stores 2
    b.Sensitivity = 7; // the trackbar goes from 3 to 7
    session.Store.ConfigList[0] = b;
    session.applyConfig();
    EXPECT_EQ(session.CurrentConfig.PatternTime, 2);
    EXPECT_EQ(session.Engine.Threshold, 5);
    EXPECT_EQ(session.CurrentConfig.Sensitivity, 7);
}

TEST(PatternSession, BufferPathAnalysesTheFirst512Samples) {
    auto owned = SessionWith(BuiltIn(), 320, 240);
    PatternSession& session = *owned;
    session.start(42);
    EXPECT_TRUE(session.Engine.Running);
    // The worked example: a +-8000 square of period 20 gives 25, then 50.
    const auto square = Square(8000, 20, 2 * kBufferSamples);
    session.takeBuffer(square.data());
    EXPECT_EQ(session.Analysis.Crossings, 26);
    EXPECT_EQ(session.Analysis.Level, 25);
    EXPECT_EQ(session.Backlog(), 0);
    session.takeBuffer(square.data() + kBufferSamples);
    EXPECT_EQ(session.Analysis.Crossings, 26);
    EXPECT_EQ(session.Analysis.Level, 50);
    // Loud sound beyond sample 512 is not analysed: silence there gives the floor of 2.
    std::vector<int16_t> tail(kBufferSamples, 0);
    for (int i = 512; i < kBufferSamples; ++i)
        tail[static_cast<size_t>(i)] = (i % 2) ? 30000 : -30000;
    session.takeBuffer(tail.data());
    session.takeBuffer(tail.data());
    EXPECT_EQ(session.Analysis.Level, 2);
    EXPECT_EQ(session.Analysis.Crossings, 0);
    EXPECT_EQ(session.AlternationTicks(), 0) << "alternation is off";
}

TEST(PatternSession, AlternationCountsBuffersAndChangesPattern) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 2;
    auto owned = SessionWith(r, 320, 240);
    PatternSession& session = *owned;
    session.start(3);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    for (int i = 0; i < 60; ++i) session.takeBuffer(quiet.data());
    EXPECT_EQ(session.AlternationTicks(), 60);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    session.takeBuffer(quiet.data()); // 61 > 2 s x 30: a random pattern
    EXPECT_EQ(session.AlternationTicks(), 0);
    EXPECT_EQ(session.Backlog(), 0);
}

TEST(PatternSession, StartEmptiesTheLevelRing) {
    auto owned = SessionWith(BuiltIn(), 160, 120);
    PatternSession& session = *owned;
    session.start(1);
    const auto square = Square(8000, 20, kBufferSamples);
    session.takeBuffer(square.data());
    session.takeBuffer(square.data());
    ASSERT_EQ(session.Analysis.Level, 50);
    session.start(1);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    session.takeBuffer(quiet.data());
    EXPECT_EQ(session.Analysis.Level, 2);
}

} // namespace

namespace {

// Many random patterns on loud noise: every pattern change, bounce and trail erase stays
// inside the engine's fixed arrays (the sanitizers watch), and frames keep being drawn.
TEST(PatternSession, LongAlternatingRunOnLoudNoise) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 2;
    r.LineWidth = 20;
    for (auto& p : r.FigurePresets) p.Trail = 100;
    auto owned = SessionWith(r, 200, 120);
    PatternSession& session = *owned;
    session.start(2024);
    std::vector<int16_t> noise(kBufferSamples);
    uint32_t x = 1;
    std::set<int32_t> kinds, orders;
    for (int b = 0; b < 3000; ++b) {
        for (auto& s : noise) {
            x = x * 1664525u + 1013904223u;
            s = static_cast<int16_t>((b % 9 == 0) ? 0 : static_cast<int32_t>(x >> 16) - 32768);
        }
        session.takeBuffer(noise.data());
        ASSERT_EQ(session.Backlog(), 0);
        ASSERT_GE(session.Engine.TrailIndex, 0);
        ASSERT_LE(session.Engine.TrailIndex, 100);
        ASSERT_LE(session.Engine.LastNode, 9);
        kinds.insert(session.Engine.Kind);
        orders.insert(session.Engine.SymmetryOrder);
    }
    EXPECT_EQ(kinds.size(), 6u);
    EXPECT_GE(orders.size(), 8u);
    int lit = 0;
    for (int y = 0; y < session.Picture.height(); ++y)
        for (int xx = 0; xx < session.Picture.width(); ++xx)
            lit += (session.Picture.pixel(xx, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0);
}

} // namespace
