#include "app/Session.h"
#include "app/Analysis.h"
#include "app/ConfigRecord.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TConfigRecord BuiltIn() {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("Основная"));
    return r;
}

std::vector<int16_t> Square(int16_t amplitude, int period, int count, int offset = 0) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(((i + offset) % period) < period / 2 ? amplitude : -amplitude);
    return s;
}

TEST(Session, BuiltInConfigurationBroughtIntoRange) {
    TSession session(320, 240, BuiltIn());
    session.ApplyConfig(BuiltIn());
    // Sensitivity 0 becomes the trackbar's 1 (threshold 50); line width 0 the spin edit's 1.
    EXPECT_EQ(session.Host.CurrentConfig.Sensitivity, 1);
    EXPECT_EQ(session.Engine.Threshold, 50);
    EXPECT_EQ(session.Host.CurrentConfig.LineWidth, 1);
    EXPECT_EQ(session.Host.MaxWidth, 1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    EXPECT_EQ(session.Engine.Kind, fkLines);
    EXPECT_FALSE(session.Host.Alternation);
    EXPECT_FALSE(session.Host.FixedLineWidth);
    // The scroll bar already stands at 15, so only Start passes the overlap on.
    EXPECT_EQ(session.Engine.Overlap, 0);
    session.Start(1);
    EXPECT_EQ(session.Engine.Overlap, 15);
}

TEST(Session, DamagedValuesStayWithinTheControls) {
    TConfigRecord r = BuiltIn();
    r.FigureKind = 9;
    r.Symmetry = 0;
    r.Sensitivity = 12;
    r.Overlap = 45;
    r.PatternTime = 0;
    r.LineWidth = 99;
    r.Alternation = 7;
    r.FixedLineWidth = 2;
    TSession session(320, 240, BuiltIn());
    session.ApplyConfig(r);
    EXPECT_EQ(session.Host.CurrentConfig.FigureKind, fkEllipses);
    EXPECT_EQ(session.Engine.Kind, fkEllipses);
    EXPECT_EQ(session.Host.CurrentConfig.Symmetry, 1);
    // The trackbar already stands at 7 and the display time at 2: their handlers do not run,
    // so the working copy keeps what the record holds.
    EXPECT_EQ(session.Controls.Sensitivity, 7);
    EXPECT_EQ(session.Host.CurrentConfig.Sensitivity, 12);
    EXPECT_EQ(session.Engine.Threshold, 5);
    EXPECT_EQ(session.Controls.PatternTime, 2);
    EXPECT_EQ(session.Host.CurrentConfig.PatternTime, 0);
    EXPECT_EQ(session.Host.CurrentConfig.Overlap, 30);
    EXPECT_EQ(session.Engine.WedgeSlope, 0.0L);
    EXPECT_EQ(session.Host.CurrentConfig.LineWidth, 20);
    EXPECT_EQ(session.Host.MaxWidth, 20);
    EXPECT_TRUE(session.Host.Alternation);
    EXPECT_EQ(session.Host.CurrentConfig.Alternation, 1);
    EXPECT_TRUE(session.Host.FixedLineWidth);
    EXPECT_EQ(session.Host.CurrentConfig.FixedLineWidth, 1);
    session.Start(1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 1);
}

// The display time reaches the engine through patternTimeSpin (2..3600, standing at 2): a stored
// time the spin edit brings to 2 does not fire its handler, so the engine counts with the
// stored time itself.
TEST(Session, DisplayTimeFromTheSpinEditOnlyWhenItChanges) {
    const struct {
        int32_t stored;
        int firstChange; // buffer after Start whose frame takes a random pattern
    } cases[] = {{0, 1},  {-5, 1}, {1, 31},
                 {2, 61}, {3, 91}, {-143165576, 17}}; // x 30 wraps around to 16
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TConfigRecord r = BuiltIn();
        r.Alternation = 1;
        r.PatternTime = c.stored;
        TSession session(160, 120, BuiltIn());
        session.ApplyConfig(r);
        session.Start(5);
        const std::vector<int16_t> quiet(kBufferSamples, 0);
        int changed = 0;
        for (int b = 1; b <= 100 && changed == 0; ++b) {
            session.TakeBuffer(quiet.data());
            if (session.Host.AlternationTickCount == 0) changed = b;
        }
        EXPECT_EQ(changed, c.firstChange);
    }
}

// Applying a second configuration starts from the values the first one left on the controls.
TEST(Session, ControlsKeepTheirValuesBetweenApplications) {
    TConfigRecord a = BuiltIn();
    a.PatternTime = 30;
    a.Sensitivity = 3;
    TSession session(160, 120, BuiltIn());
    session.ApplyConfig(a);
    EXPECT_EQ(session.Engine.Threshold, 30);
    TConfigRecord b = BuiltIn();
    b.PatternTime = 1; // the spin edit goes from 30 to 2: its handler stores 2
    b.Sensitivity = 7; // the trackbar goes from 3 to 7
    session.ApplyConfig(b);
    EXPECT_EQ(session.Host.CurrentConfig.PatternTime, 2);
    EXPECT_EQ(session.Engine.Threshold, 5);
    EXPECT_EQ(session.Host.CurrentConfig.Sensitivity, 7);
}

TEST(Session, BufferPathAnalysesTheFirst512Samples) {
    TSession session(320, 240, BuiltIn());
    session.ApplyConfig(BuiltIn());
    session.Start(42);
    EXPECT_TRUE(session.Engine.Running);
    // The worked example: a +-8000 square of period 20 gives 25, then 50.
    const auto square = Square(8000, 20, 2 * kBufferSamples);
    session.TakeBuffer(square.data());
    EXPECT_EQ(session.Host.Analysis.Crossings, 26);
    EXPECT_EQ(session.Host.Analysis.Level, 25);
    EXPECT_EQ(session.Host.BacklogCount, 0);
    session.TakeBuffer(square.data() + kBufferSamples);
    EXPECT_EQ(session.Host.Analysis.Crossings, 26);
    EXPECT_EQ(session.Host.Analysis.Level, 50);
    // Loud sound beyond sample 512 is not analysed: silence there gives the floor of 2.
    std::vector<int16_t> tail(kBufferSamples, 0);
    for (int i = 512; i < kBufferSamples; ++i)
        tail[static_cast<size_t>(i)] = (i % 2) ? 30000 : -30000;
    session.TakeBuffer(tail.data());
    session.TakeBuffer(tail.data());
    EXPECT_EQ(session.Host.Analysis.Level, 2);
    EXPECT_EQ(session.Host.Analysis.Crossings, 0);
    EXPECT_EQ(session.Host.AlternationTickCount, 0) << "alternation is off";
}

TEST(Session, AlternationCountsBuffersAndChangesPattern) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 2;
    TSession session(320, 240, r);
    session.ApplyConfig(r);
    session.Start(3);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    for (int i = 0; i < 60; ++i) session.TakeBuffer(quiet.data());
    EXPECT_EQ(session.Host.AlternationTickCount, 60);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    session.TakeBuffer(quiet.data()); // 61 > 2 s x 30: a random pattern
    EXPECT_EQ(session.Host.AlternationTickCount, 0);
    EXPECT_EQ(session.Host.BacklogCount, 0);
}

TEST(Session, StartEmptiesTheLevelRing) {
    TSession session(160, 120, BuiltIn());
    session.ApplyConfig(BuiltIn());
    session.Start(1);
    const auto square = Square(8000, 20, kBufferSamples);
    session.TakeBuffer(square.data());
    session.TakeBuffer(square.data());
    ASSERT_EQ(session.Host.Analysis.Level, 50);
    session.Start(1);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    session.TakeBuffer(quiet.data());
    EXPECT_EQ(session.Host.Analysis.Level, 2);
}

} // namespace

namespace {

// Many random patterns on loud noise: every pattern change, bounce and trail erase stays
// inside the engine's fixed arrays (the sanitizers watch), and frames keep being drawn.
TEST(Session, LongAlternatingRunOnLoudNoise) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 2;
    r.LineWidth = 20;
    for (auto& p : r.FigurePresets) p.Trail = 100;
    TSession session(200, 120, r);
    session.ApplyConfig(r);
    session.Start(2024);
    std::vector<int16_t> noise(kBufferSamples);
    uint32_t x = 1;
    std::set<int32_t> kinds, orders;
    for (int b = 0; b < 3000; ++b) {
        for (auto& s : noise) {
            x = x * 1664525u + 1013904223u;
            s = static_cast<int16_t>((b % 9 == 0) ? 0 : static_cast<int32_t>(x >> 16) - 32768);
        }
        session.TakeBuffer(noise.data());
        ASSERT_EQ(session.Host.BacklogCount, 0);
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
