/*
 * Checks the values the engine derives from its settings: the state after creation, the tables
 * behind symmetry and sensitivity, the wedge slope and the mirrored points. Each setter is called
 * on a fresh or known engine and the public fields are compared, mostly for exact equality, since
 * later copies and bounds build on these numbers. Symmetry and overlap both feed the wedge slope,
 * so they are set in either order. The mirror tests call ReflectPoints with rising mirror numbers
 * on the same array, because each copy starts from the one before.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Long double, because the sines and cosines are compared for exact equality and a shorter
// constant would change their last bits.
const long double kDeg = 3.141592653589793238462643383279502884L / 180.0L;

TEST(EngineStart, CreationValues) {
    EngineRig rig(1024, 768);
    const auto& e = *rig.engine;
    EXPECT_FALSE(e.Running);
    EXPECT_EQ(e.Kind, -1);
    EXPECT_EQ(e.SensitivityLevel, 7);
    EXPECT_EQ(e.Threshold, 5);
    EXPECT_EQ(e.SymmetryOrder, 0);
    EXPECT_EQ(e.Copies, 1);
    // Before an order is set the field is two more than half the picture: 1024 / 2 + 2 = 514 and
    // 768 / 2 + 2 = 386.
    EXPECT_EQ(e.FieldWidth, 514);
    EXPECT_EQ(e.FieldHeight, 386);
    EXPECT_EQ(e.SpeedMin, 2);
    EXPECT_EQ(e.SpeedRange, 2);
    EXPECT_EQ(e.ColorRange, 32);
    EXPECT_EQ(e.SignOdds, 5);
    EXPECT_EQ(e.TrailIndex, 0);
    for (const auto& entry : e.TrailRing) EXPECT_EQ(entry.Kind, -1);
    // The creation clears the picture (alternation is off).
    EXPECT_EQ(CountNonBlack(rig.picture), 0);
}

TEST(EngineStart, CreationWithAlternationKeepsThePicture) {
    // Built by hand, since EngineRig creates its engine before a test could switch alternation on.
    TestHost host;
    host.alternation = true;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    TPatternEngine engine(host, picture);
    EXPECT_EQ(CountNonBlack(picture), 64 * 48);
    engine.FormShow();
    EXPECT_TRUE(engine.Running);
    EXPECT_EQ(CountNonBlack(picture), 0);
}

// Expected results for one order; step and wedge are whole degrees, and 0 means the order has none
// to check.
struct SymmetryRow {
    int32_t order, copies, step, wedge;
    bool halfWidth, halfHeight;
};

TEST(Symmetry, TableOfOrders) {
    // From order 3 on there are 2 * (order - 1) copies. Angles are rounded to whole degrees: order
    // 8 has 360 / 7 = 51.4, taken as 51, and a wedge of 180 / 7 = 25.7, taken as 26.
    const SymmetryRow rows[] = {{1, 1, 0, 0, false, false},  {2, 2, 0, 0, true, false},
                                {3, 4, 180, 0, true, true},  {4, 6, 120, 60, true, true},
                                {5, 8, 90, 45, true, true},  {6, 10, 72, 36, true, true},
                                {7, 12, 60, 30, true, true}, {8, 14, 51, 26, true, true},
                                {9, 16, 45, 22, true, true}, {10, 18, 40, 20, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.order);
        // Odd sizes show that halving drops the fraction: 1025 gives 512 and 769 gives 384.
        EngineRig rig(1025, 769);
        auto& e = *rig.engine;
        e.SetOverlap(0);
        e.SetSymmetry(r.order);
        EXPECT_EQ(e.SymmetryOrder, r.order);
        EXPECT_EQ(e.Copies, r.copies);
        EXPECT_EQ(e.FieldWidth, r.halfWidth ? 512 : 1025);
        EXPECT_EQ(e.FieldHeight, r.halfHeight ? 384 : 769);
        if (r.order == 2) {
            EXPECT_EQ(e.MirrorSin[0], 0.0L);
            EXPECT_EQ(e.MirrorCos[0], 1.0L);
        }
        // The figure itself is the first copy, so there is one mirror less than copies, numbered 0
        // to copies - 2. A step of 0 skips the loop.
        for (int k = 0; r.step && k <= r.copies - 2; ++k) {
            const long double a = static_cast<long double>(k * r.step) * kDeg;
            EXPECT_EQ(e.MirrorSin[k], sinl(a)) << k;
            EXPECT_EQ(e.MirrorCos[k], cosl(a)) << k;
        }
        if (r.wedge) {
            const long double w = r.wedge * kDeg;
            EXPECT_EQ(e.WedgeCot, cosl(w) / sinl(w));
            EXPECT_EQ(e.WedgeSlope, e.WedgeCot) << "overlap 0 is the exact wedge";
        } else {
            EXPECT_EQ(e.WedgeCot, 0.0L);
        }
    }
}

TEST(Symmetry, OrdersUpToFourKeepTheWedge) {
    EngineRig rig;
    auto& e = *rig.engine;
    e.SetOverlap(10);
    e.SetSymmetry(5);
    // Must be nonzero, or keeping it could not be told from clearing it.
    const long double slope = e.WedgeSlope;
    ASSERT_NE(slope, 0.0L);
    e.SetSymmetry(2);
    EXPECT_EQ(e.WedgeSlope, slope);
    EXPECT_EQ(e.Copies, 2);
    e.SetSymmetry(3);
    EXPECT_EQ(e.WedgeSlope, slope);
}

TEST(Symmetry, WedgeFollowsOverlap) {
    for (int order = 4; order <= 10; ++order) {
        EngineRig rig;
        rig.engine->SetSymmetry(order);
        // Overlap 30 makes 30 - Overlap zero. Here it is set after the order and further down
        // before it; both ways must update the slope.
        rig.engine->SetOverlap(30);
        EXPECT_EQ(rig.engine->WedgeSlope, 0.0L) << order;
    }
    EngineRig rig;
    rig.engine->SetOverlap(15);
    rig.engine->SetSymmetry(4);
    const long double cot60 = cosl(60 * kDeg) / sinl(60 * kDeg);
    // Half the cotangent is reached by another calculation than the engine's, so this check allows
    // for rounding and the next one is exact.
    EXPECT_NEAR(static_cast<double>(rig.engine->WedgeSlope), static_cast<double>(cot60 / 2), 1e-15);
    EXPECT_EQ(rig.engine->WedgeSlope, 15.0L * rig.engine->WedgeCot / 30.0L);
}

// A configuration may hold any overlap: the wedge is (30 - Overlap) / 30 of the order's
// cotangent with the difference taken exactly, and the frames that follow run on it.
TEST(Symmetry, ExtremeOverlapsGiveTheExactWedge) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Around both ends of int32, and where 30 - Overlap stops fitting in it.
    const int32_t overlaps[] = {kMin, kMin + 1, kMin + 29, kMin + 30, kMin + 31, -1,
                                0,    15,       30,        31,        kMax - 1,  kMax};
    for (const int32_t overlap : overlaps) {
        SCOPED_TRACE(overlap);
        EngineRig rig(640, 480);
        auto& e = *rig.engine;
        rig.host.config.Symmetry = 10;
        rig.host.config.Overlap = overlap;
        rig.host.config.FigureKind = fkCurves;
        rig.host.level = 200; // loud: every frame moves every node
        e.ApplySettings();
        EXPECT_EQ(e.Overlap, overlap);
        // Subtracted in 64 bits, where no int32 overlap can overflow.
        const long double difference = static_cast<long double>(int64_t{30} - overlap);
        EXPECT_EQ(e.WedgeSlope, difference * e.WedgeCot / 30.0L);
        // The 32-bit form may be evaluated just where it fits, because signed overflow is
        // undefined in C++.
        if (overlap >= -kMax + 30) { // 30 - Overlap fits in int32: as it always came out
            EXPECT_EQ(e.WedgeSlope, static_cast<long double>(30 - overlap) * e.WedgeCot / 30.0L);
        }
        e.FormShow();
        for (int frame = 0; frame < 30; ++frame) rig.Frame();
        // Each Frame adds one buffer and the engine takes it off again, so a leftover would mean a
        // frame that ended early.
        EXPECT_EQ(rig.host.backlog, 0);
        EXPECT_EQ(rig.host.repaints, 30);
    }
}

TEST(Symmetry, SameOrderAndUnknownOrderChangeNothingElse) {
    EngineRig rig;
    auto& e = *rig.engine;
    e.SetSymmetry(4);
    e.FieldWidth = 7; // would be recomputed by a real change
    e.SetSymmetry(4);
    EXPECT_EQ(e.FieldWidth, 7);
    // An order outside the table is stored, but the field and the six copies of order 4 stay in
    // force.
    e.SetSymmetry(11);
    EXPECT_EQ(e.SymmetryOrder, 11);
    EXPECT_EQ(e.FieldWidth, 7);
    EXPECT_EQ(e.Copies, 6);
    e.SetSymmetry(0);
    EXPECT_EQ(e.SymmetryOrder, 0);
    EXPECT_EQ(e.Copies, 6);
}

TEST(Sensitivity, TableAndRepeats) {
    const int32_t thresholds[] = {50, 40, 30, 20, 15, 10, 5};
    EngineRig rig;
    auto& e = *rig.engine;
    for (int pos = 1; pos <= 7; ++pos) {
        e.SetSensitivity(pos);
        EXPECT_EQ(e.SensitivityLevel, pos);
        EXPECT_EQ(e.Threshold, thresholds[pos - 1]);
    }
    // Moves away from the last position first, so that the following call with 2 is a true repeat.
    e.SetSensitivity(2);
    e.Threshold = 99; // a repeated position must not set it again
    e.SetSensitivity(2);
    EXPECT_EQ(e.Threshold, 99);
    e.SetSensitivity(3);
    // Positions outside 1 to 7 are stored as well, while the threshold keeps the 30 of position 3.
    e.SetSensitivity(0);
    EXPECT_EQ(e.SensitivityLevel, 0);
    EXPECT_EQ(e.Threshold, 30);
    e.SetSensitivity(8);
    EXPECT_EQ(e.Threshold, 30);
}

// Order VI on a 1024 x 768 screen: each copy is computed from the previous truncated one.
TEST(Mirror, OrderSixWorkedExample) {
    EngineRig rig(1024, 768);
    auto& e = *rig.engine;
    // Order 4 gives six copies, with mirrors 120 degrees apart.
    e.SetSymmetry(4);
    ASSERT_EQ(e.FieldWidth, 512);
    ASSERT_EQ(e.FieldHeight, 384);
    QPoint p[1] = {QPoint(412, 211)};
    const QPoint first[] = {QPoint(612, 211), QPoint(711, 383), QPoint(610, 556)};
    for (int m = 0; m < 3; ++m) {
        // Mirror 1 starts at (612, 211), which is 100 right of and 173 above the centre (512,
        // 384). Mirrored at 120 degrees it lands near (711.8, 383.9), cut to (711, 383), and
        // mirror 2 continues from the cut value.
        e.ReflectPoints(p, m, 0);
        EXPECT_EQ(p[0], first[m]) << m;
    }
    // The computed sine of 360 degrees is not exactly 0. Its sign decides whether x stays at 414
    // or falls just below and is cut to 413, and the last copy inherits the difference.
    const bool aboveZero = e.MirrorSin[3] > 0;
    e.ReflectPoints(p, 3, 0);
    EXPECT_EQ(p[0], aboveZero ? QPoint(413, 556) : QPoint(414, 556));
    e.ReflectPoints(p, 4, 0);
    EXPECT_EQ(p[0], aboveZero ? QPoint(313, 383) : QPoint(314, 382));
}

TEST(Mirror, OrderTwoMirrorsAcrossTheCentreLine) {
    EngineRig rig(640, 480);
    auto& e = *rig.engine;
    e.SetSymmetry(2);
    // The last point lies outside the picture: mirroring does not clip, so -20 becomes 660.
    for (QPoint q : {QPoint(0, 0), QPoint(100, 50), QPoint(320, 479), QPoint(-20, 900)}) {
        QPoint p[1] = {q};
        e.ReflectPoints(p, 0, 0);
        EXPECT_EQ(p[0], QPoint(2 * 320 - q.x(), q.y()));
    }
}

TEST(Mirror, OrderFourGivesTheFourQuadrants) {
    EngineRig rig(640, 480);
    auto& e = *rig.engine;
    e.SetSymmetry(3);
    const int fw = e.FieldWidth, fh = e.FieldHeight;
    for (QPoint q : {QPoint(10, 20), QPoint(300, 200), QPoint(123, 45)}) {
        QPoint p[1] = {q};
        const QPoint expected[] = {QPoint(2 * fw - q.x(), q.y()),
                                   QPoint(2 * fw - q.x(), 2 * fh - q.y()),
                                   QPoint(q.x(), 2 * fh - q.y())};
        // The mirrors run on from one another: top right, bottom right, bottom left.
        for (int m = 0; m < 3; ++m) {
            e.ReflectPoints(p, m, 0);
            // One pixel is allowed because results are truncated and the sines of 180 and 360
            // degrees are not exactly 0.
            EXPECT_LE(std::abs(p[0].x() - expected[m].x()), 1) << m;
            EXPECT_LE(std::abs(p[0].y() - expected[m].y()), 1) << m;
        }
    }
}

TEST(Mirror, ReflectsOnlyUpToLast) {
    EngineRig rig(640, 480);
    auto& e = *rig.engine;
    e.SetSymmetry(2);
    QPoint p[3] = {QPoint(1, 1), QPoint(2, 2), QPoint(3, 3)};
    // The last argument is an index, not a count: 1 mirrors points 0 and 1 and leaves the third.
    e.ReflectPoints(p, 0, 1);
    EXPECT_EQ(p[0], QPoint(639, 1));
    EXPECT_EQ(p[1], QPoint(638, 2));
    EXPECT_EQ(p[2], QPoint(3, 3));
}

} // namespace
