/*
 * Checks how a buffer of samples becomes a crossing count and a smoothed level. The fixture
 * derives from TAnalysis, so a test fills SampleCopy, calls AnalyseBuffer and reads the results
 * straight from the members. A crossing counts when the counter is armed and a sample exceeds
 * UpperThreshold; a sample below LowerThreshold arms it again. The buffer's activity is ((peak shr
 * 7) * crossings) shr 5, and Level is the mean of the last two activities. Armed and the ring
 * carry over between calls, so the order of the buffers matters.
 */
#include "app/Analysis.h"
#include "tests/common/TestSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Fresh state as after the main window's creation and a Start.
class AnalysisTest : public ::testing::Test, public TAnalysis {
protected:
    void SetUp() override {
        InitAnalysis();
        ResetAnalysis();
    }
    // Only replaces the samples; the analysis state stays. Calling AnalyseBuffer twice after one
    // Fill therefore analyses the same signal as two successive buffers.
    void Fill(const std::function<int16_t(int)>& sample) {
        for (int i = 0; i < kAnalysedSamples; ++i) SampleCopy[i] = sample(i);
    }
    static std::function<int16_t(int)> Square(int16_t amplitude, int period) {
        // The wave is built once and captured by value, so the returned function owns its samples
        // and can outlive this call.
        return [wave = testsupport::SquareWave(amplitude, period, kAnalysedSamples)](int i) {
            return wave[static_cast<size_t>(i)];
        };
    }
};

struct WorkedCase {
    const char* name;
    std::function<int16_t(int)> signal;
    int32_t crossings;
    int32_t levelAfterFirst;
    int32_t levelAfterSecond;
};

// Square 8000/20: 512 samples hold 25.6 periods, so 26 crossings; 8000 shr 7 = 62 and (62 * 26)
// shr 5 = 50. The first Level is (50 + 0) div 2 = 25 because the other slot is still empty, the
// second (50 + 50) div 2 = 50.
TEST_F(AnalysisTest, WorkedExamples) {
    const WorkedCase cases[] = {
        {"square 8000/20", Square(8000, 20), 26, 25, 50},
        {"square 1000/40", Square(1000, 40), 13, 1, 2},
        {"silence", [](int) { return int16_t{0}; }, 0, 0, 0},
        {"within 255", [](int i) { return static_cast<int16_t>(i % 2 ? 255 : -255); }, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from scratch; otherwise the ring and the armed state of the row before
        // would change its first Level.
        InitAnalysis();
        ResetAnalysis();
        Fill(c.signal);
        AnalyseBuffer();
        EXPECT_EQ(Crossings, c.crossings);
        EXPECT_EQ(Level, c.levelAfterFirst);
        AnalyseBuffer();
        EXPECT_EQ(Crossings, c.crossings);
        EXPECT_EQ(Level, c.levelAfterSecond);
    }
}

// The reset leaves the counter armed, so the first sample counts. Nothing then falls below the
// lower threshold, so the second buffer finds it still disarmed.
TEST_F(AnalysisTest, ConstantAboveThresholdCountsOnceThenStaysDisarmed) {
    Fill([](int) { return int16_t{256}; });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 1);
    EXPECT_FALSE(Armed);
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 0);
    // 256 shr 7 = 2; (2 * 1) shr 5 = 0: the single crossing gives no activity.
    EXPECT_EQ(Level, 0);
}

TEST_F(AnalysisTest, SwingAcrossBufferBoundaryCountsInTheNextBuffer) {
    // Ends low (re-armed) after one crossing at the start...
    Fill([](int i) { return static_cast<int16_t>(i < 10 ? 5000 : -5000); });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 1);
    EXPECT_TRUE(Armed);
    // ...so a buffer that starts high counts at once and leaves the counter disarmed...
    Fill([](int) { return int16_t{5000}; });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 1);
    EXPECT_FALSE(Armed);
    // ...and the next high buffer counts nothing.
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 0);
}

TEST_F(AnalysisTest, ThresholdsAreStrict) {
    // Exactly 255 never counts and exactly -255 never re-arms.
    Fill([](int i) { return static_cast<int16_t>(i % 2 ? 256 : -255); });
    // The 256 at i = 1 counts and disarms, and since -255 does not re-arm, the total stays 1. With
    // -256 in the next buffer every pair re-arms and then counts, giving half the samples.
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 1);
    Fill([](int i) { return static_cast<int16_t>(i % 2 ? 256 : -256); });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, kAnalysedSamples / 2);
}

TEST_F(AnalysisTest, NoActivityWithoutPositivePeak) {
    struct {
        const char* name;
        std::function<int16_t(int)> signal;
        int32_t crossings;
    } cases[] = {
        {"sine 200",
         [](int i) { return static_cast<int16_t>(std::lround(200 * std::sin(i * 0.3))); }, 0},
        {"full-scale negative", [](int) { return int16_t{-32768}; }, 0},
        // Peak 127 with 256 crossings: 127 shr 7 = 0.
        {"peak 127", [](int i) { return static_cast<int16_t>(i % 2 ? 127 : -300); }, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the ring, so that LevelRing[0] is the slot the next buffer fills.
        ResetAnalysis();
        Fill(c.signal);
        AnalyseBuffer();
        EXPECT_EQ(Crossings, c.crossings);
        EXPECT_EQ(Level, 0);
        EXPECT_EQ(LevelRing[0], 0);
    }
    // Peak 127 around a threshold it crosses: 256 crossings, still no activity.
    UpperThreshold = 100;
    // InitAnalysis would put the threshold back to 255, so only the reset is used. Now 127 exceeds
    // 100 at every odd i and -300 re-arms in between, yet 127 shr 7 = 0 makes the product zero.
    ResetAnalysis();
    Fill([](int i) { return static_cast<int16_t>(i % 2 ? 127 : -300); });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 256);
    EXPECT_EQ(Level, 0);
}

// The peak 32767 gives 32767 shr 7 = 255, and every second sample crosses, which is the most that
// 512 samples allow.
TEST_F(AnalysisTest, FullScaleGivesLargestActivity) {
    Fill([](int i) { return static_cast<int16_t>(i % 2 ? -32768 : 32767); });
    AnalyseBuffer();
    EXPECT_EQ(Crossings, 256);
    EXPECT_EQ(LevelRing[0], 2040); // (255 * 256) shr 5
    EXPECT_EQ(Level, 1020);
    AnalyseBuffer();
    EXPECT_EQ(Level, 2040);
    EXPECT_EQ(LevelSum, 4080);
}

TEST_F(AnalysisTest, LevelIsTruncatedMeanOfLastTwo) {
    // Activity 3: peak shr 7 = 3 (384), 32 crossings -> 96 shr 5 = 3.
    // Activity 4: peak shr 7 = 4 (512), 32 crossings -> 128 shr 5 = 4.
    auto burst = [](int16_t high) {
        // The peak is captured by value because the function is used after burst returns. Samples
        // 0 to 63 hold 32 peaks with a re-arming -1000 after each; the zeros that follow neither
        // count nor re-arm.
        return [=](int i) { return static_cast<int16_t>(i < 64 ? (i % 2 ? -1000 : high) : 0); };
    };
    Fill(burst(384));
    AnalyseBuffer();
    ASSERT_EQ(Crossings, 32);
    ASSERT_EQ(LevelRing[0], 3);
    Fill(burst(512));
    AnalyseBuffer();
    ASSERT_EQ(LevelRing[1], 4);
    // (3 + 4) div 2 = 3, the half being dropped.
    EXPECT_EQ(Level, 3);
    // The index counts from 1 and names the slot to fill next: 1 after the reset, 2 after one
    // buffer, and back to 1 after two.
    EXPECT_EQ(LevelIndex, 1);
    // The third buffer replaces the first slot: (0 + 4) div 2.
    Fill([](int) { return int16_t{0}; });
    AnalyseBuffer();
    EXPECT_EQ(Level, 2);
    EXPECT_EQ(LevelIndex, 2);
}

TEST_F(AnalysisTest, ResetEmptiesTheRingAndRearms) {
    Fill(Square(8000, 20));
    AnalyseBuffer();
    AnalyseBuffer();
    ASSERT_EQ(Level, 50);
    // A constant high buffer leaves the counter disarmed, so that finding it armed below can only
    // be the reset's doing.
    Fill([](int) { return int16_t{5000}; });
    AnalyseBuffer();
    ASSERT_FALSE(Armed);
    ResetAnalysis();
    EXPECT_TRUE(Armed);
    EXPECT_EQ(LevelSum, 0);
    EXPECT_EQ(LevelIndex, 1);
    EXPECT_EQ(LevelRing[0], 0);
    EXPECT_EQ(LevelRing[1], 0);
    // After the reset a square gives the first-buffer value again, not the mean with the old.
    Fill(Square(8000, 20));
    AnalyseBuffer();
    EXPECT_EQ(Level, 25);
}

TEST(AnalysisStart, StartValues) {
    // A plain object, because the fixture would already have run InitAnalysis. The members are
    // first given other values, so the checks pass only if InitAnalysis really sets them.
    TAnalysis a;
    a.Level = 0;
    a.UpperThreshold = a.LowerThreshold = 0;
    a.LevelRingLength = 8;
    a.InitAnalysis();
    EXPECT_EQ(a.Level, 4);
    EXPECT_EQ(a.UpperThreshold, 255);
    EXPECT_EQ(a.LowerThreshold, -255);
    EXPECT_EQ(a.LevelRingLength, 2);
}

} // namespace
