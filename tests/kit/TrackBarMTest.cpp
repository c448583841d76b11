// The panel's trackbar: no selection band unless asked for, window re-creation on a real
// change only, settings kept across re-creation.
#include "kit/TrackBarM.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Counts pixels in the highlight colour: the selection band is the only thing drawn in it.
int HighlightPixels(TTrackBarM& bar) {
    QImage img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb hl = bar.palette().highlight().color().rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (hl & 0xFFFFFF)) ++n;
    return n;
}

// Counts pixels of about the highlight colour (a style may shade a filled groove with it).
int NearHighlightPixels(TTrackBarM& bar) {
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

TEST(TrackBarM, NoSelectionBandUntilEnabled) {
    TTrackBarM bar;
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

TEST(TrackBarM, TheChannelIsPlainUpToTheHandleToo) {
    // As on the panel: the handle in the middle. Nothing before it is drawn like a band.
    TTrackBarM bar;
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

TEST(TrackBarM, SettingsSurviveRecreation) {
    TTrackBarM bar;
    bar.SetMin(1);
    bar.SetMax(7);
    bar.SetPosition(7);
    bar.SetFrequency(1);
    bar.SetTickMarks(tmTopLeft);
    bar.SetSelStart(2);
    bar.SetSelEnd(4);
    bar.show();
    int changes = 0;
    bar.OnChange = [&](QObject*) { ++changes; };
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

TEST(TrackBarM, NoWindowNoRecreation) {
    // Before the window exists a change is only stored; the window is then made with it.
    TTrackBarM bar;
    bar.SetEnableSelRange(true);
    EXPECT_FALSE(bar.HandleAllocated());
    EXPECT_EQ(bar.RecreateCount(), 0);
    EXPECT_NE(bar.Style() & TTrackBar::TBS_ENABLESELRANGE, 0u);
    EXPECT_EQ(bar.RecreateCount(), 0);
}

} // namespace
