#include "app/Session.h"
#include "app/Analysis.h"
#include "app/ConfigRecord.h"

#include <gtest/gtest.h>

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
    CurrentConfig = BuiltIn();
    TSession session(320, 240);
    session.ApplyConfig(BuiltIn());
    // Sensitivity 0 becomes the trackbar's 1 (threshold 50); line width 0 the spin edit's 1.
    EXPECT_EQ(CurrentConfig.Sensitivity, 1);
    EXPECT_EQ(session.Engine.Threshold, 50);
    EXPECT_EQ(CurrentConfig.LineWidth, 1);
    EXPECT_EQ(MaxLineWidth, 1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    EXPECT_EQ(session.Engine.Overlap, 15);
    EXPECT_EQ(session.Engine.Kind, fkLines);
    EXPECT_FALSE(session.Host.Alternation);
    EXPECT_FALSE(session.Host.FixedLineWidth);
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
    CurrentConfig = BuiltIn();
    TSession session(320, 240);
    session.ApplyConfig(r);
    EXPECT_EQ(CurrentConfig.FigureKind, fkEllipses);
    EXPECT_EQ(session.Engine.Kind, fkEllipses);
    EXPECT_EQ(CurrentConfig.Symmetry, 1);
    EXPECT_EQ(CurrentConfig.Sensitivity, 7);
    EXPECT_EQ(CurrentConfig.Overlap, 30);
    EXPECT_EQ(session.Engine.WedgeSlope, 0.0L);
    EXPECT_EQ(CurrentConfig.PatternTime, 2);
    EXPECT_EQ(MaxLineWidth, 20);
    EXPECT_TRUE(session.Host.Alternation);
    EXPECT_TRUE(session.Host.FixedLineWidth);
    session.Start(1);
    EXPECT_EQ(session.Engine.SymmetryOrder, 1);
}

TEST(Session, BufferPathAnalysesTheFirst512Samples) {
    CurrentConfig = BuiltIn();
    TSession session(320, 240);
    session.ApplyConfig(BuiltIn());
    session.Start(42);
    EXPECT_TRUE(session.Engine.Running);
    // The worked example: a +-8000 square of period 20 gives 25, then 50.
    const auto square = Square(8000, 20, 2 * kBufferSamples);
    session.TakeBuffer(square.data());
    EXPECT_EQ(Crossings, 26);
    EXPECT_EQ(Level, 25);
    EXPECT_EQ(Backlog, 0);
    session.TakeBuffer(square.data() + kBufferSamples);
    EXPECT_EQ(Crossings, 26);
    EXPECT_EQ(Level, 50);
    // Loud sound beyond sample 512 is not analysed: silence there gives the floor of 2.
    std::vector<int16_t> tail(kBufferSamples, 0);
    for (int i = 512; i < kBufferSamples; ++i)
        tail[static_cast<size_t>(i)] = (i % 2) ? 30000 : -30000;
    session.TakeBuffer(tail.data());
    session.TakeBuffer(tail.data());
    EXPECT_EQ(Level, 2);
    EXPECT_EQ(Crossings, 0);
    EXPECT_EQ(AlternationTicks, 0) << "alternation is off";
}

TEST(Session, AlternationCountsBuffersAndChangesPattern) {
    TConfigRecord r = BuiltIn();
    r.Alternation = 1;
    r.PatternTime = 2;
    CurrentConfig = r;
    TSession session(320, 240);
    session.ApplyConfig(r);
    session.Start(3);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    for (int i = 0; i < 60; ++i) session.TakeBuffer(quiet.data());
    EXPECT_EQ(AlternationTicks, 60);
    EXPECT_EQ(session.Engine.SymmetryOrder, 3);
    session.TakeBuffer(quiet.data()); // 61 > 2 s x 30: a random pattern
    EXPECT_EQ(AlternationTicks, 0);
    EXPECT_EQ(Backlog, 0);
}

TEST(Session, StartEmptiesTheLevelRing) {
    CurrentConfig = BuiltIn();
    TSession session(160, 120);
    session.ApplyConfig(BuiltIn());
    session.Start(1);
    const auto square = Square(8000, 20, kBufferSamples);
    session.TakeBuffer(square.data());
    session.TakeBuffer(square.data());
    ASSERT_EQ(Level, 50);
    session.Start(1);
    const std::vector<int16_t> quiet(kBufferSamples, 0);
    session.TakeBuffer(quiet.data());
    EXPECT_EQ(Level, 2);
}

} // namespace
