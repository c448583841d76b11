// The panel's trackbar: no selection band unless asked for, window re-creation on a real
// change only, settings kept across re-creation, tick marks where they were asked for.
#include "kit/PlainTrackBar.h"

#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts pixels in the highlight colour: the selection band is the only thing drawn in it.
int HighlightPixels(PlainTrackBar& bar) {
    QImage img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb hl = bar.palette().highlight().color().rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (hl & 0xFFFFFF)) ++n;
    return n;
}

// Counts pixels of about the highlight colour (a style may shade a filled groove with it).
int NearHighlightPixels(PlainTrackBar& bar) {
    QImage img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor hl = bar.palette().highlight().color();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += std::abs(c.red() - hl.red()) + std::abs(c.green() - hl.green()) +
                     std::abs(c.blue() - hl.blue()) <
                 90;
        }
    return n;
}

// A panel trackbar (1..7, a tick at every step, the handle at 7), shown and rendered.
struct Ticks {
    int above = 0, below = 0; // drawn pixels above and below the groove and the handle
    int columnsAbove = 0;     // columns with a pixel drawn above
};
class ProbedBar : public PlainTrackBar {
public:
    Ticks Rendered() {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect g =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect h =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const int top = std::min(g.top(), h.top()), bottom = std::max(g.bottom(), h.bottom());
        const QImage img = grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb bg = img.pixel(0, 0);
        Ticks t;
        for (int x = 0; x < img.width(); ++x) {
            bool column = false;
            for (int y = 0; y < img.height(); ++y) {
                if (img.pixel(x, y) == bg) continue;
                if (y < top) {
                    ++t.above;
                    column = true;
                } else if (y > bottom) {
                    ++t.below;
                }
            }
            t.columnsAbove += column;
        }
        return t;
    }
};

TEST(PlainTrackBar, TicksAboveShowAboveTheGroove) {
    struct Case {
        const char* how;
        std::function<void(ProbedBar&)> set; // before the first show
        bool above, below;
    };
    const Case cases[] = {
        {"default", [](ProbedBar&) {}, false, true},
        {"SetTickMarks(tmTopLeft)", [](ProbedBar& b) { b.SetTickMarks(tmTopLeft); }, true, false},
        {"SetTickMarks(tmBoth)", [](ProbedBar& b) { b.SetTickMarks(tmBoth); }, true, true},
        {"setTickPosition(TicksAbove)",
         [](ProbedBar& b) { b.setTickPosition(QSlider::TicksAbove); }, true, false},
        {"a form's tickPosition",
         [](ProbedBar& b) { EXPECT_TRUE(b.setProperty("tickPosition", QSlider::TicksAbove)); },
         true, false},
        {"a form's TickMarks by key name",
         [](ProbedBar& b) { EXPECT_TRUE(b.setProperty("TickMarks", "tmTopLeft")); }, true, false},
        {"a form's TickStyle tsNone",
         [](ProbedBar& b) { EXPECT_TRUE(b.setProperty("TickStyle", "tsNone")); }, false, false},
    };
    for (const Case& c : cases) {
        ProbedBar bar;
        bar.resize(150, 33);
        bar.SetMin(1);
        bar.SetMax(7);
        bar.SetFrequency(1);
        bar.SetPosition(7);
        c.set(bar);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar)) << c.how;
        for (int pass = 0; pass < 2; ++pass) {
            const Ticks t = bar.Rendered();
            EXPECT_EQ(t.above > 0, c.above) << c.how << " pass " << pass << ": " << t.above;
            EXPECT_EQ(t.below > 0, c.below) << c.how << " pass " << pass << ": " << t.below;
            if (c.above) {
                EXPECT_GE(t.columnsAbove, 7) << c.how << ": a tick at every step";
            }
            // Made again (as a change of the selection style does): the ticks stay.
            bar.SetEnableSelRange(pass == 0);
        }
        if (c.above && !c.below) {
            EXPECT_EQ(bar.tickPosition(), QSlider::TicksAbove) << c.how;
        }
    }
}

TEST(PlainTrackBar, TheSliderSettingsAfterShowSurviveRecreation) {
    ProbedBar bar;
    bar.resize(150, 33);
    bar.SetMin(1);
    bar.SetMax(7);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.setTickPosition(QSlider::TicksAbove);
    bar.SetEnableSelRange(true);
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksAbove);
    EXPECT_EQ(bar.TickMarks(), tmTopLeft);
    const Ticks t = bar.Rendered();
    EXPECT_GT(t.above, 0);
    EXPECT_EQ(t.below, 0);
    bar.SetTickMarks(tmBottomRight); // the trackbar's own setting still rules
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksBelow);
    bar.setOrientation(Qt::Vertical);
    bar.SetEnableSelRange(false);
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_EQ(bar.Orientation(), trVertical);
}

TEST(PlainTrackBar, NoSelectionBandUntilEnabled) {
    PlainTrackBar bar;
    bar.resize(150, 40);
    bar.SetMin(1);
    bar.SetMax(16);
    bar.SetPosition(1);
    bar.SetSelStart(3);
    bar.SetSelEnd(12);
    bar.show();
    EXPECT_EQ(bar.Style() & TTrackBar::TBS_ENABLESELRANGE, 0u);
    const int before = HighlightPixels(bar);
    const int recreated = bar.RecreateCount();

    bar.SetEnableSelRange(true);
    EXPECT_EQ(bar.RecreateCount(), recreated + 1);
    EXPECT_NE(bar.Style() & TTrackBar::TBS_ENABLESELRANGE, 0u);
    EXPECT_GT(HighlightPixels(bar), before + 50) << "the band between 3 and 12 is drawn";

    bar.SetEnableSelRange(true);
    EXPECT_EQ(bar.RecreateCount(), recreated + 1) << "the same value does not recreate";

    bar.SetEnableSelRange(false);
    EXPECT_EQ(bar.RecreateCount(), recreated + 2);
    EXPECT_EQ(HighlightPixels(bar), before);
}

TEST(PlainTrackBar, TheChannelIsPlainUpToTheHandleToo) {
    // As on the panel: the handle in the middle. Nothing before it is drawn like a band.
    PlainTrackBar bar;
    bar.resize(150, 33);
    bar.SetMin(1);
    bar.SetMax(7);
    bar.SetPosition(5);
    bar.SetTickMarks(tmTopLeft);
    bar.show();
    EXPECT_EQ(NearHighlightPixels(bar), 0);
    bar.SetSelStart(2);
    bar.SetSelEnd(4);
    bar.SetEnableSelRange(true);
    EXPECT_GT(NearHighlightPixels(bar), 50) << "the selection band itself";
}

TEST(PlainTrackBar, SettingsSurviveRecreation) {
    PlainTrackBar bar;
    bar.SetMin(1);
    bar.SetMax(7);
    bar.SetPosition(7);
    bar.SetFrequency(1);
    bar.SetTickMarks(tmTopLeft);
    bar.SetSelStart(2);
    bar.SetSelEnd(4);
    bar.show();
    int changes = 0;
    QObject::connect(&bar, &QSlider::valueChanged, [&] { ++changes; });
    bar.SetEnableSelRange(true);
    bar.SetEnableSelRange(false);
    EXPECT_EQ(bar.Min(), 1);
    EXPECT_EQ(bar.Max(), 7);
    EXPECT_EQ(bar.Position(), 7);
    EXPECT_EQ(bar.Frequency(), 1);
    EXPECT_EQ(bar.TickMarks(), tmTopLeft);
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksAbove);
    EXPECT_EQ(bar.SelStart(), 2);
    EXPECT_EQ(bar.SelEnd(), 4);
    EXPECT_EQ(changes, 0) << "re-creation does not move the position";
    bar.SetPosition(3);
    EXPECT_EQ(changes, 1);
}

TEST(PlainTrackBar, NoWindowNoRecreation) {
    // Before the window exists a change is only stored; the window is then made with it.
    PlainTrackBar bar;
    bar.SetEnableSelRange(true);
    EXPECT_FALSE(bar.HandleAllocated());
    EXPECT_EQ(bar.RecreateCount(), 0);
    EXPECT_NE(bar.Style() & TTrackBar::TBS_ENABLESELRANGE, 0u);
    EXPECT_EQ(bar.RecreateCount(), 0);
}

} // namespace
