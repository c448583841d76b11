// TLayer: what a see-through layer paints beneath itself, caption effects, masks, the update
// cascade, regions, the hit test and the enter/leave notices.
#include "LayerTestSupport.h"
#include "RectEdges.h"
#include "tests/common/TestSupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace layertest;

namespace {

// Counts pixels of exactly this colour in a rectangle of an image.
int CountColour(const QImage& img, QRect r, QColor c) {
    // QRect::right() and bottom() are the last column and row inside the rectangle, hence <=. The
    // rectangle has to lie within the image, because pixelColor has no colour to give outside it.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) ++n;
    return n;
}

// The smallest rectangle holding every pixel of this colour (empty when there is none).
QRect Extent(const QImage& img, QColor c) {
    // Starts as a null rectangle, and uniting that with a one-pixel rectangle yields the pixel.
    // With no match it stays null, which the callers test with isEmpty().
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) r |= QRect(x, y, 1, 1);
    return r;
}

// Without antialiasing the glyphs consist of pixels in exactly the font colour. CountColour and
// Extent compare for equality, so blended edges would be missed by them. Bold strokes give more
// pixels to count.
QFont Crisp(int pt = 12) {
    QFont f;
    f.setPointSize(pt);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Siblings created later lie higher, so the order of declaration sets up the stack: lower, label,
// glass. The glass covers x 40 to 139, and the three probes fall on the blue sibling, on bare
// parent, and on the part under which the label lies.
TEST(Layer, SeeThroughShowsParentAndLowerSiblings) {
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(200, 30, 30));
    TLayer lower(&parent); // opaque blue on the left
    lower.setGeometry(0, 0, 60, 120);
    lower.SetColor(RGBColor(20, 40, 220));
    QLabel label("label", &parent); // not part of what lies beneath
    label.setGeometry(100, 0, 50, 120);
    // Makes the label opaque, so it would show at (120, 30) if it were painted into what lies
    // beneath.
    label.setAutoFillBackground(true);
    TLayer glass(&parent); // no colour, buffered through a neutral mask
    glass.setGeometry(40, 10, 100, 50);
    glass.SetColor(clNone);
    // A mask value of 128 leaves colours as they are, so the buffer can be compared with the plain
    // colours beneath. Having a mask is what makes the layer keep a buffer at all.
    auto neutral = FlatMask(100, 50, 128);
    glass.SetMask(neutral.get());
    ASSERT_TRUE(form.ShowAndWait());

    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(50, 30), QColor(20, 40, 220)) << "lower sibling beneath";
    EXPECT_EQ(shot.pixelColor(80, 30), QColor(200, 30, 30)) << "parent beneath";
    EXPECT_EQ(shot.pixelColor(120, 30), QColor(200, 30, 30)) << "a label is not beneath";
    ASSERT_TRUE(glass.Buffer()->Allocated());
    EXPECT_EQ(glass.Buffer()->Width(), 100);
    // Buffer points count from the layer's own corner at (40, 10): (10, 20) is form point (50,
    // 30), and (40, 20) is (80, 30).
    EXPECT_EQ(BufferPixel(*glass.Buffer(), 10, 20), QColor(20, 40, 220));
    EXPECT_EQ(BufferPixel(*glass.Buffer(), 40, 20), QColor(200, 30, 30));
    EXPECT_EQ(glass.DirtyCount(), 0);
}

TEST(Layer, ALayerPaintedBeneathStaysInsideItsWindow) {
    // A sibling with negative offsets fills a content rectangle larger than itself; painted
    // beneath a see-through layer it must not spill past its own window.
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(0, 100, 0));
    TLayer wide(&parent);
    wide.setGeometry(50, 20, 40, 40);
    wide.SetColor(RGBColor(250, 0, 0));
    // The content now begins 30 pixels up and left of the window at (50, 20), at (20, -10) in the
    // parent. The probe (40, 15) is inside that content but outside the window and has to stay
    // green. The glass lies at (0, 0), so its buffer uses the same coordinates.
    wide.SetOffsetLeft(-30);
    wide.SetOffsetTop(-30);
    TLayer glass(&parent);
    glass.setGeometry(0, 0, 200, 120);
    glass.SetColor(clNone);
    auto neutral = FlatMask(4, 4, 128);
    glass.SetMask(neutral.get());
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(60, 30), QColor(250, 0, 0));
    EXPECT_EQ(shot.pixelColor(40, 15), QColor(0, 100, 0));
    EXPECT_EQ(BufferPixel(*glass.Buffer(), 40, 15), QColor(0, 100, 0));
}

// A layer whose colour was not set takes its parent's and is marked for repainting when that
// changes. Setting a colour of its own, even clNone, ends the following.
TEST(Layer, ParentColourFollowsAndRepaints) {
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(10, 20, 30));
    TLayer child(&parent);
    child.setGeometry(10, 10, 50, 50);
    EXPECT_TRUE(child.ParentColor());
    EXPECT_EQ(child.Color(), RGBColor(10, 20, 30));
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture();
    parent.SetColor(RGBColor(200, 20, 30));
    EXPECT_GT(child.DirtyCount(), 0);
    EXPECT_EQ(form.Picture().pixelColor(30, 30), QColor(200, 20, 30));
    child.SetColor(clNone);
    EXPECT_FALSE(child.ParentColor());
    EXPECT_TRUE(child.IsSeeThrough());
    // On a plain form a layer takes the form's colour.
    TLayer onForm(&form);
    // The expected grey is the colour that Form gives itself when none is passed.
    EXPECT_EQ(onForm.Color(), RGBColor(192, 192, 192));
}

TEST(Layer, FontColourFollowsTheParentLayerAndRepaints) {
    // A buffered button with a colour of its own is not see-through, so only the font colour's
    // own notice can tell it that its caption changed colour.
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(clBlack);
    parent.SetFontColor(RGBColor(255, 0, 0));
    TButtonLayer button(&parent);
    button.move(10, 10);
    // The button is moved but not given a size; it takes 80 × 40 from the glyph, and the rectangle
    // place below relies on that.
    auto glyph = FlatGlyph(80, 40, 0, 0, 0);
    button.SetGlyphUp(glyph.get());
    button.SetColor(clBlack);
    button.setFont(Crisp());
    button.SetCaption("W");
    ASSERT_FALSE(button.IsSeeThrough());
    ASSERT_TRUE(form.ShowAndWait());
    const QRect place(10, 10, 80, 40);
    EXPECT_GT(CountColour(form.Picture(), place, QColor(255, 0, 0)), 10);
    // The child has to drop the red entirely and draw in green. Checking both colours tells a
    // repaint with the new colour from a caption that simply vanished.
    parent.SetFontColor(RGBColor(0, 255, 0));
    QImage shot = form.Picture();
    EXPECT_EQ(CountColour(shot, place, QColor(255, 0, 0)), 0) << "the child follows";
    EXPECT_GT(CountColour(shot, place, QColor(0, 255, 0)), 10);
    // Setting the value it held before it followed the parent is still a change.
    button.SetFontColor(clWindowText);
    shot = form.Picture();
    EXPECT_EQ(CountColour(shot, place, QColor(0, 255, 0)), 0);
    // clWindowText is a system colour, so the expected pixel value has to be looked up and cannot
    // be written as fixed numbers.
    EXPECT_GT(CountColour(shot, place, ToQColor(clWindowText)), 10);
}

// The black label covers the whole form beneath the glass. The glass still shows the form's own
// colour, because ordinary widgets are left out of what a layer paints beneath itself.
TEST(Layer, OnAFormShowsTheFormColour) {
    Form form(QSize(120, 60), QColor(90, 160, 70));
    QLabel label(&form);
    label.setGeometry(0, 0, 120, 60);
    label.setAutoFillBackground(true);
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, Qt::black);
    label.setPalette(pal);
    TLayer glass(&form);
    glass.setGeometry(10, 10, 50, 30);
    glass.SetColor(clNone);
    ASSERT_TRUE(form.ShowAndWait());
    EXPECT_EQ(form.Picture().pixelColor(30, 20), QColor(90, 160, 70));
}

// A layer with a colour is opaque as long as its content covers its window. An offset of -5 keeps
// it covered; an offset of 10 leaves a strip on the left where the layer beneath must show. Form x
// = 25 is layer x = 5, inside the strip, and 35 is layer x = 15, inside the content.
TEST(Layer, OffsetsDecideSeeThrough) {
    Form form;
    TLayer under(&form);
    under.setGeometry(0, 0, 200, 120);
    under.SetColor(RGBColor(10, 200, 10));
    TLayer l(&under);
    l.setGeometry(20, 20, 60, 40);
    l.SetColor(RGBColor(250, 250, 0));
    EXPECT_FALSE(l.IsSeeThrough());
    l.SetOffsetLeft(-5);
    EXPECT_FALSE(l.IsSeeThrough()) << "a negative offset enlarges the content";
    l.SetOffsetLeft(10);
    EXPECT_TRUE(l.IsSeeThrough());
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(25, 30), QColor(10, 200, 10)) << "the margin shows beneath";
    EXPECT_EQ(shot.pixelColor(35, 30), QColor(250, 250, 0));
    // Edges holds left, top, right and bottom, not a width and a height: the right edge stays at
    // 60 although the content is 50 wide. ExpandByOffsets undoes the offsets and leads back to the
    // client rectangle.
    EXPECT_EQ(l.ContentRect(), (Edges{10, 0, 60, 40}));
    EXPECT_EQ(l.ExpandByOffsets(l.ContentRect()), l.ClientRect());
}

TEST(Layer, CaptionEffectsDrawTheirCopies) {
    struct Case {
        TTextFX fx;
        bool grey, white;
    };
    // The shadow adds a grey copy, emboss a grey and a white one, and tfxNone neither. Background
    // and font colour differ from both greys and whites, so a pixel of (128, 128, 128) or (255,
    // 255, 255) can only come from a copy.
    for (const Case c :
         {Case{tfxNone, false, false}, Case{tfxShadow, true, false}, Case{tfxEmboss, true, true}}) {
        Form form;
        TLayer l(&form);
        l.setGeometry(0, 0, 120, 40);
        l.SetColor(RGBColor(0, 0, 160));
        l.SetFontColor(RGBColor(255, 255, 0));
        l.setFont(Crisp());
        l.SetCaption("Wg");
        l.SetCaptionFX(c.fx);
        ASSERT_TRUE(form.ShowAndWait());
        const QImage shot = form.Picture();
        const QRect all(0, 0, 120, 40);
        EXPECT_GT(CountColour(shot, all, QColor(255, 255, 0)), 20) << c.fx;
        EXPECT_EQ(CountColour(shot, all, QColor(128, 128, 128)) > 0, c.grey) << c.fx;
        EXPECT_EQ(CountColour(shot, all, QColor(255, 255, 255)) > 0, c.white) << c.fx;
    }
}

TEST(Layer, EffectCopiesLieOneStepAwayAfterTheShift) {
    // The grey copy at (+1, +1) reaches one pixel past the text's bottom right, the white one
    // at (-1, -1) one pixel past its top left; the caption shift moves all three.
    struct Case {
        TTextFX fx;
        bool shift;
    };
    for (const Case c : {Case{tfxShadow, false}, Case{tfxEmboss, false}, Case{tfxEmboss, true}}) {
        Form form;
        TLayer l(&form);
        l.setGeometry(0, 0, 120, 40);
        l.SetColor(RGBColor(0, 0, 160));
        l.SetFontColor(RGBColor(255, 255, 0));
        l.setFont(Crisp(14));
        l.SetCaption("I");
        ASSERT_TRUE(form.ShowAndWait());
        // Measured before shift and effect are set, this is the reference for the three positions
        // below. With emboss and shift, the text moves by (7, 3), the grey corner lies at (8, 4)
        // from the old bottom right and the white one at (6, 2) from the old top left.
        const QRect text = Extent(form.Picture(), QColor(255, 255, 0));
        ASSERT_FALSE(text.isEmpty());
        l.SetCaptionShiftX(7);
        l.SetCaptionShiftY(3);
        l.SetCaptionShift(c.shift);
        // Comes last on purpose: the shift setters do not cause a repaint, while a change of the
        // effect does, and that paint shows both.
        l.SetCaptionFX(c.fx);
        const QImage shot = form.Picture();
        const QPoint moved = c.shift ? QPoint(7, 3) : QPoint(0, 0);
        const QRect now = Extent(shot, QColor(255, 255, 0));
        EXPECT_EQ(now.topLeft(), text.topLeft() + moved) << c.fx << c.shift;
        // The corner facing away from the text is compared, because the text is drawn over its
        // copies and may hide the rest of them.
        EXPECT_EQ(Extent(shot, QColor(128, 128, 128)).bottomRight(),
                  text.bottomRight() + moved + QPoint(1, 1))
            << c.fx << c.shift;
        const QRect white = Extent(shot, QColor(255, 255, 255));
        if (c.fx == tfxEmboss)
            EXPECT_EQ(white.topLeft(), text.topLeft() + moved - QPoint(1, 1)) << c.shift;
        else
            EXPECT_TRUE(white.isEmpty());
    }
}

TEST(Layer, CaptionAlignmentsPlaceTheText) {
    // Where the text lands in a 160 × 60 layer, and whether a line break makes two lines (only
    // the three top-aligned formats are not single-line).
    enum Spot { Start, Middle, End };
    // h and v name where the text has to land across and down; lines tells whether "I\nI" comes
    // out as two lines.
    struct Case {
        TTextAlign align;
        Spot h, v;
        bool lines;
    };
    const Case cases[] = {{aCenter, Middle, Middle, false}, {aLeft, Start, Middle, false},
                          {aUp, Middle, Start, true},       {aRight, End, Middle, false},
                          {aDown, Middle, End, false},      {aLeftUp, Start, Start, true},
                          {aLeftDown, Start, End, false},   {aRightUp, End, Start, true},
                          {aRightDown, End, End, false}};
    // Sorts the span lo to hi into a spot. The text counts as at the start when it begins within
    // the first 4 pixels, and at the end when it reaches the last 4: for size 160, hi from 156 on.
    // The middle allows 3 pixels either way, 77 to 83. Text lying elsewhere gives -1, which
    // matches no case and so fails.
    auto spot = [](int lo, int hi, int size) {
        if (lo < 4) return Start;
        if (hi > size - 5) return End;
        return std::abs((lo + hi) / 2 - size / 2) <= 3 ? Middle : Spot(-1);
    };
    Form form;
    TLayer l(&form);
    l.setGeometry(0, 0, 160, 60);
    l.SetColor(clBlack);
    l.SetFontColor(clWhite);
    l.setFont(Crisp(10));
    ASSERT_TRUE(form.ShowAndWait());
    for (const Case& c : cases) {
        l.SetCaptionAlign(c.align);
        l.SetCaption("I");
        const QRect one = Extent(form.Picture(), Qt::white);
        ASSERT_FALSE(one.isEmpty()) << c.align;
        EXPECT_EQ(spot(one.left(), one.right(), 160), c.h) << c.align;
        EXPECT_EQ(spot(one.top(), one.bottom(), 60), c.v) << c.align;
        l.SetCaption("I\nI");
        const QRect two = Extent(form.Picture(), Qt::white);
        // Height is compared with one and a half times that of a single line, which leaves room
        // for fonts with different line spacing. If one line is 12 pixels high, two lines have to
        // exceed 18.
        EXPECT_EQ(two.height() > one.height() * 3 / 2, c.lines) << c.align;
    }
}

TEST(Layer, CaptionShiftAndAlignMoveTheText) {
    Form form;
    TLayer l(&form);
    l.setGeometry(0, 0, 160, 40);
    l.SetColor(clBlack);
    l.SetFontColor(clWhite);
    l.setFont(Crisp());
    l.SetCaption("I");
    ASSERT_TRUE(form.ShowAndWait());
    // Columns form the outer loop, so the first white pixel found is the leftmost. Returns -1 when
    // there is none.
    auto leftmost = [&] {
        const QImage shot = form.Picture();
        for (int x = 0; x < 160; ++x)
            for (int y = 0; y < 40; ++y)
                if (shot.pixelColor(x, y) == Qt::white) return x;
        return -1;
    };
    const int centred = leftmost();
    EXPECT_GT(centred, 60);
    l.SetCaptionAlign(aLeft);
    const int left = leftmost();
    EXPECT_LT(left, 10);
    // The shift properties alone repaint nothing; they show at the next update.
    const int dirty = l.DirtyCount();
    l.SetCaptionShiftX(5);
    l.SetCaptionShiftY(2);
    l.SetCaptionShift(true);
    EXPECT_EQ(l.DirtyCount(), dirty);
    l.update();
    // The X shift of 5 shows in full; the Y shift of 2 does not change the leftmost column.
    EXPECT_EQ(leftmost(), left + 5);
}

TEST(Layer, CaptionLooksTheSameBufferedOrNot) {
    // A buffered layer draws its caption into its own picture first; the text must come out
    // at the size it has on the screen.
    Form form(QSize(200, 80));
    TLayer plain(&form), buffered(&form);
    auto neutral = FlatMask(2, 2, 128);
    buffered.SetMask(neutral.get());
    int row = 0;
    // Both layers get the same settings in two bands of 40 rows; the mask on the second is the one
    // difference, and it is neutral.
    for (TLayer* l : {&plain, &buffered}) {
        l->setGeometry(0, row, 200, 40);
        row += 40;
        l->SetColor(clBlack);
        l->SetFontColor(clWhite);
        l->setFont(Crisp(14));
        l->SetCaption("Wide caption");
        l->SetCaptionAlign(aLeft);
    }
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    // Gives the first and last white column in the band that starts at row top. The bounds start
    // at 1000 and -1, outside the image, so the first match replaces both.
    auto extent = [&](int top) {
        int left = 1000, right = -1;
        for (int y = top; y < top + 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (shot.pixelColor(x, y) == Qt::white)
                    left = std::min(left, x), right = std::max(right, x);
        return std::pair(left, right);
    };
    // Two bands without text would both give (1000, -1) and compare equal, so this check first
    // makes sure that a caption was drawn.
    EXPECT_GT(extent(0).second, 60);
    EXPECT_EQ(extent(0), extent(40));
}

TEST(Layer, CaptionPropertiesWithoutCaptionRepaintNothing) {
    Form form;
    TLayer l(&form);
    l.setGeometry(0, 0, 50, 20);
    ASSERT_TRUE(form.ShowAndWait());
    // Later counts are taken relative to this one. Nothing is painted in between, so changes add
    // up: +1 for the caption and +2 once the effect changes with a caption present.
    const int dirty = l.DirtyCount();
    l.SetCaptionFX(tfxEmboss);
    l.SetCaptionAlign(aRightDown);
    EXPECT_EQ(l.DirtyCount(), dirty);
    l.SetCaption("x");
    EXPECT_EQ(l.DirtyCount(), dirty + 1);
    l.SetCaptionFX(tfxShadow);
    EXPECT_EQ(l.DirtyCount(), dirty + 2);
}

// The 20 × 20 mask sits at 10 to 29 in the 40 × 40 layer. Buffer x = 12 is mask x = 2 with value
// 64: (200, 100, 50) halves to (100, 50, 25). Buffer x = 25 is mask x = 15 with value 192.
TEST(Layer, MaskShadesWhatLiesBeneath) {
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(200, 100, 50));
    TLayer shade(&parent);
    shade.setGeometry(10, 10, 40, 40);
    shade.SetColor(clNone);
    // Left half 64 (halves), right half 192 (lightens); placed once in the centre.
    auto m = MakeMask(20, 20, [](int x, int) { return x < 10 ? 64 : 192; });
    shade.SetMask(m.get());
    shade.SetMaskAlign(aCenter);
    ASSERT_TRUE(form.ShowAndWait());
    // Called for its painting, which fills the buffer read below; the returned image is not
    // needed.
    form.Picture();
    const TRGBChannel& b = *shade.Buffer();
    EXPECT_EQ(BufferPixel(b, 12, 20), QColor(100, 50, 25));
    // c + ((255 - c) * 64) >> 7
    EXPECT_EQ(BufferPixel(b, 25, 20), QColor(227, 177, 152));
    EXPECT_EQ(BufferPixel(b, 5, 5), QColor(200, 100, 50)) << "outside the mask's place";
}

TEST(Layer, TheMaskShadesTheCaptionToo) {
    // The mask comes after the caption: a white caption under a halving light map is grey.
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(200, 0, 0));
    TLayer shade(&parent);
    shade.setGeometry(0, 0, 120, 40);
    shade.SetColor(clNone);
    shade.SetFontColor(clWhite);
    shade.setFont(Crisp(14));
    shade.SetCaption("W");
    auto m = FlatMask(120, 40, 64);
    shade.SetMask(m.get());
    shade.SetMaskAlign(aCenter);
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    const QRect all(0, 0, 120, 40);
    EXPECT_EQ(CountColour(shot, all, Qt::white), 0);
    // 255 * 64 >> 7 is 127, rounded down from 127.5. The mask is as large as the layer, so no
    // white may be left and the parent's red 200 becomes 100.
    EXPECT_GT(CountColour(shot, all, QColor(127, 127, 127)), 20);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(100, 0, 0)) << "the parent beneath, halved";
}

// With a colour of its own and a centred mask, the mask acts as the colour's opacity and not as a
// light map. Outside the mask's place the colour is filled as usual. The mouse is not affected: at
// (25, 20) the parent shows through, yet the layer still takes the hit.
TEST(Layer, ColouredLayerWithCentredMaskPaintsColourThroughIt) {
    Form form;
    TLayer parent(&form);
    parent.setGeometry(0, 0, 200, 120);
    parent.SetColor(RGBColor(0, 0, 200));
    TLayer l(&parent);
    l.setGeometry(0, 0, 40, 40);
    l.SetColor(RGBColor(250, 0, 0));
    auto m = MakeMask(20, 20, [](int x, int) { return x < 10 ? 255 : 0; });
    l.SetMask(m.get());
    l.SetMaskAlign(aCenter);
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture();
    const TRGBChannel& b = *l.Buffer();
    EXPECT_EQ(BufferPixel(b, 2, 2), QColor(250, 0, 0)) << "filled outside the mask's place";
    EXPECT_EQ(BufferPixel(b, 12, 20), QColor(250, 0, 0)) << "mask 255 paints the colour";
    EXPECT_EQ(BufferPixel(b, 25, 20), QColor(0, 0, 200)) << "mask 0 shows what lies beneath";
    EXPECT_EQ(l.HitTest(QPoint(25, 20)), TCustomControl::HTCLIENT);
}

TEST(Layer, FrameMaskShadesTheFilledLayer) {
    Form form;
    TLayer l(&form);
    l.setGeometry(0, 0, 60, 30);
    l.SetColor(RGBColor(200, 200, 200));
    // 9 × 9: dark border, neutral centre.
    auto m = MakeMask(9, 9, [](int x, int y) { return x == 0 || y == 0 ? 0 : 128; });
    l.SetMask(m.get());
    ASSERT_EQ(l.MaskAlign(), aFrame);
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture();
    const TRGBChannel& b = *l.Buffer();
    EXPECT_EQ(BufferPixel(b, 30, 0), QColor(0, 0, 0));
    EXPECT_EQ(BufferPixel(b, 0, 15), QColor(0, 0, 0));
    EXPECT_EQ(BufferPixel(b, 30, 15), QColor(200, 200, 200));
    EXPECT_EQ(BufferPixel(b, 59, 29), QColor(200, 200, 200));
}

TEST(Layer, HitTestByMaskValue) {
    struct Case {
        int value;
        int answer;
    };
    // The values probe both limits of the transparent range: 64 to 192 let the mouse through, 63
    // and 193 take it. Values near the neutral 128 change little on the screen, and strong shading
    // counts as part of the layer.
    const Case cases[] = {
        {63, TCustomControl::HTCLIENT},       {64, TCustomControl::HTTRANSPARENT},
        {128, TCustomControl::HTTRANSPARENT}, {192, TCustomControl::HTTRANSPARENT},
        {193, TCustomControl::HTCLIENT},      {0, TCustomControl::HTCLIENT}};
    TLayer l;
    l.resize(40, 40);
    l.SetColor(clNone);
    EXPECT_EQ(l.HitTest(QPoint(20, 20)), TCustomControl::HTTRANSPARENT) << "no colour, no mask";
    for (const Case& c : cases) {
        auto m = FlatMask(10, 10, c.value);
        l.SetMask(m.get());
        l.SetMaskAlign(aCenter);
        EXPECT_EQ(l.HitTest(QPoint(20, 20)), c.answer) << c.value;
        // The 10 × 10 mask is centred at 15 to 24, so (5, 5) lies outside it and lets the mouse
        // through whatever the mask's value.
        EXPECT_EQ(l.HitTest(QPoint(5, 5)), TCustomControl::HTTRANSPARENT) << "outside the place";
    }
    l.SetMaskAlign(aFrame);
    EXPECT_EQ(l.HitTest(QPoint(20, 20)), TCustomControl::HTTRANSPARENT) << "frame masks never";
    // Tiled: the pattern repeats, and nothing is read outside the mask.
    auto m = MakeMask(10, 10, [](int x, int) { return x < 5 ? 0 : 128; });
    l.SetMask(m.get());
    l.SetMaskAlign(aTile);
    // The tile position is the remainder by 10: 32 gives mask column 2 with value 0, and 37 gives
    // column 7 with 128. Row 37 would lie outside the mask if it were not wrapped too.
    EXPECT_EQ(l.HitTest(QPoint(32, 37)), TCustomControl::HTCLIENT);
    EXPECT_EQ(l.HitTest(QPoint(37, 37)), TCustomControl::HTTRANSPARENT);
    // Row 0 of the mask is its top row, at the place's top.
    auto rows = MakeMask(10, 10, [](int, int y) { return y < 3 ? 0 : 128; });
    l.SetMask(rows.get());
    l.SetMaskAlign(aLeftUp);
    EXPECT_EQ(l.HitTest(QPoint(4, 1)), TCustomControl::HTCLIENT);
    EXPECT_EQ(l.HitTest(QPoint(4, 8)), TCustomControl::HTTRANSPARENT);
    l.SetMaskAlign(aRightDown);
    // At the right bottom the mask starts at (30, 30), so y = 31 is mask row 1 with value 0 and y
    // = 38 is row 8 with 128. A mask read bottom up would swap the two answers.
    EXPECT_EQ(l.HitTest(QPoint(35, 31)), TCustomControl::HTCLIENT);
    EXPECT_EQ(l.HitTest(QPoint(35, 38)), TCustomControl::HTTRANSPARENT);
    l.SetColor(clWhite);
    // The mask row here is 7 with value 128, which would let the mouse through on a layer without
    // a colour.
    EXPECT_EQ(l.HitTest(QPoint(37, 37)), TCustomControl::HTCLIENT) << "a colour takes the mouse";
}

// The upper layer starts at (50, 20) and its mask has the same size. Form point (60, 40) is its
// (10, 20), where the mask is 0, so it takes the press. Form point (130, 40) is its (80, 20),
// where the mask is 128, so the press goes to the sibling beneath, in that sibling's coordinates.
TEST(Layer, ClicksOnTransparentPartsReachTheWidgetBeneath) {
    Form form;
    TLayer lower(&form);
    lower.setGeometry(0, 0, 200, 120);
    lower.SetColor(RGBColor(100, 100, 100));
    TLayer upper(&form);
    upper.setGeometry(50, 20, 100, 80);
    upper.SetColor(clNone);
    auto m = MakeMask(100, 80, [](int x, int) { return x < 50 ? 0 : 128; });
    upper.SetMask(m.get());
    upper.SetMaskAlign(aCenter);
    QStringList log;
    QObject::connect(&lower, &TLayer::mouseDown,
                     [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int x, int y) {
                         log << QString("lower %1,%2").arg(x).arg(y);
                     });
    QObject::connect(&upper, &TLayer::mouseDown,
                     [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int x, int y) {
                         log << QString("upper %1,%2").arg(x).arg(y);
                     });
    QObject::connect(&lower, &TLayer::clicked, [&](TLayer*) { log << "lower click"; });
    ASSERT_TRUE(form.ShowAndWait());
    QWindow* win = form.windowHandle();
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(60, 40));  // dark part of the mask
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(130, 40)); // neutral: through
    // The joined log checks the order as well: for one click mouseDown comes before clicked.
    EXPECT_EQ(log.join(", "), "upper 10,20, lower 130,40, lower click");
}

// Every listener hears the same event: each signal carries the layer, the button, the keys
// held and the point in the layer's own coordinates.
TEST(Layer, MouseSignalsCarryTheSenderButtonKeysAndPoint) {
    Form form;
    TLayer l(&form);
    l.setGeometry(20, 10, 100, 80);
    l.SetColor(clWhite);
    QSignalSpy downs(&l, &TLayer::mouseDown), ups(&l, &TLayer::mouseUp),
        moves(&l, &TLayer::mouseMove), clicks(&l, &TLayer::clicked);
    ASSERT_TRUE(form.ShowAndWait());
    QWindow* win = form.windowHandle();
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        QPoint at; // in the form
        TMouseButton heard;
        int clicks;
    };
    // The layer sits at (20, 10), so the first point (30, 15) is expected as (10, 5). The points
    // and held keys differ from case to case, so a value left over from the previous click would
    // be noticed.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, {30, 15}, mbLeft, 1},
        {Qt::RightButton, Qt::ShiftModifier, {110, 80}, mbRight, 0},
        {Qt::MiddleButton, Qt::ControlModifier, {60, 50}, mbMiddle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        downs.clear();
        ups.clear();
        clicks.clear();
        // The wait before each click keeps it apart from the one before, so it is not merged into
        // a double click.
        QTest::mouseClick(win, c.button, c.keys, c.at, 1000);
        const QPoint local = c.at - l.pos();
        ASSERT_EQ(downs.size(), 1);
        ASSERT_EQ(ups.size(), 1);
        // Press and release carry the same arguments in the same order: sender, button, keys, x,
        // y.
        for (const QList<QVariant>& args : {downs[0], ups[0]}) {
            EXPECT_EQ(args[0].value<TLayer*>(), &l);
            EXPECT_EQ(args[1].value<TMouseButton>(), c.heard);
            EXPECT_EQ(args[2].value<Qt::KeyboardModifiers>(), c.keys);
            EXPECT_EQ(QPoint(args[3].toInt(), args[4].toInt()), local);
        }
        EXPECT_EQ(clicks.size(), c.clicks) << "only a left press and release is a click";
    }
    // The clicks above may have recorded moves of their own; clearing makes the wait below depend
    // on the new move.
    moves.clear();
    QTest::mouseMove(win, QPoint(45, 70));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !moves.isEmpty(); }, 2000));
    EXPECT_EQ(moves.last()[0].value<TLayer*>(), &l);
    // mouseMove has no button argument, so x and y are at 2 and 3, not 3 and 4. (45, 70) less (20,
    // 10) is (25, 60).
    EXPECT_EQ(QPoint(moves.last()[2].toInt(), moves.last()[3].toInt()), QPoint(25, 60));
}

// A layer also hears the enter and leave of its child layers. Moving from outer to inner therefore
// gives outer its own leave and then the enter passed up by inner. On the way back inner's leave
// reaches outer first, then inner's own handler, and last comes outer's own enter.
TEST(Layer, EnterAndLeaveWithAChildControl) {
    Form form;
    TLayer outer(&form);
    outer.setGeometry(0, 0, 200, 120);
    TLayer inner(&outer);
    inner.setGeometry(100, 20, 50, 50);
    inner.SetColor(clWhite);
    QStringList log;
    QObject::connect(&outer, &TLayer::mouseEnter, [&](TLayer*) { log << "outer enter"; });
    QObject::connect(&outer, &TLayer::mouseLeave, [&](TLayer*) { log << "outer leave"; });
    QObject::connect(&inner, &TLayer::mouseEnter, [&](TLayer*) { log << "inner enter"; });
    QObject::connect(&inner, &TLayer::mouseLeave, [&](TLayer*) { log << "inner leave"; });
    ASSERT_TRUE(form.ShowAndWait());
    QWindow* win = form.windowHandle();
    QTest::mouseMove(win, QPoint(20, 20));
    EXPECT_EQ(log.join(", "), "outer enter");
    log.clear();
    // The notices go out leave first; a child passes its notice up before its own handler runs.
    QTest::mouseMove(win, QPoint(120, 40));
    EXPECT_EQ(log.join(", "), "outer leave, outer enter, inner enter");
    log.clear();
    QTest::mouseMove(win, QPoint(20, 40));
    EXPECT_EQ(log.join(", "), "outer leave, inner leave, outer enter");
}

// changed covers 10 to 59 both ways. glassOver begins at 40 and overlaps it, glassAway begins at x
// = 120 and does not. opaqueOver overlaps too, but nothing beneath can show through it. The child
// lies on changed and is see-through, so it has to be redone with its parent.
TEST(Layer, UpdateCascadeMarksSeeThroughLayersAbove) {
    Form form;
    TLayer base(&form);
    base.setGeometry(0, 0, 200, 120);
    TLayer changed(&base);
    changed.setGeometry(10, 10, 50, 50);
    changed.SetColor(clWhite);
    TLayer glassOver(&base); // see-through, overlaps
    glassOver.setGeometry(40, 40, 50, 50);
    glassOver.SetColor(clNone);
    TLayer glassAway(&base); // see-through, elsewhere
    glassAway.setGeometry(120, 10, 50, 50);
    glassAway.SetColor(clNone);
    TLayer opaqueOver(&base); // opaque: never touched
    opaqueOver.setGeometry(30, 30, 20, 20);
    opaqueOver.SetColor(clBlack);
    TLayer child(&changed); // see-through child: updated entirely
    child.setGeometry(0, 0, 10, 10);
    child.SetColor(clNone);
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture(); // every DirtyCount back to 0

    // Puts the six counts into one vector so that a single comparison covers them. The order is
    // changed, glassOver, glassAway, opaqueOver, child, base.
    auto counts = [&] {
        return std::vector<int>{changed.DirtyCount(),   glassOver.DirtyCount(),
                                glassAway.DirtyCount(), opaqueOver.DirtyCount(),
                                child.DirtyCount(),     base.DirtyCount()};
    };
    ASSERT_EQ(counts(), std::vector<int>({0, 0, 0, 0, 0, 0}));
    changed.UpdateLayer(true);
    EXPECT_EQ(counts(), std::vector<int>({1, 1, 0, 0, 1, 0}));
    form.Picture();
    ASSERT_EQ(counts(), std::vector<int>({0, 0, 0, 0, 0, 0}));
    // Changing a layer above marks nothing below it.
    glassOver.UpdateLayer(true);
    EXPECT_EQ(counts(), std::vector<int>({0, 1, 0, 0, 0, 0}));
    form.Picture();
    // Hiding a layer beneath a see-through one: the one above must not keep showing it.
    changed.hide();
    EXPECT_EQ(glassOver.DirtyCount(), 1);
    EXPECT_EQ(glassAway.DirtyCount(), 0);
}

// The neutral mask makes the glass keep a buffer with the red block painted into it. Hiding the
// block has to make the glass redo that buffer, or the stale red would stay on the screen.
TEST(Layer, HidingALayerBeneathRepaintsTheGlassAbove) {
    Form form;
    TLayer base(&form);
    base.setGeometry(0, 0, 200, 120);
    base.SetColor(RGBColor(0, 120, 0));
    TLayer block(&base);
    block.setGeometry(10, 10, 50, 50);
    block.SetColor(RGBColor(200, 0, 0));
    TLayer glass(&base);
    glass.setGeometry(0, 0, 100, 100);
    glass.SetColor(clNone);
    auto neutral = FlatMask(100, 100, 128);
    glass.SetMask(neutral.get());
    ASSERT_TRUE(form.ShowAndWait());
    EXPECT_EQ(form.Picture().pixelColor(30, 30), QColor(200, 0, 0));
    block.hide();
    EXPECT_EQ(form.Picture().pixelColor(30, 30), QColor(0, 120, 0));
}

// The glass lies over the whole parent and keeps what is beneath in its buffer, so a move has to
// refresh both the place left and the place reached.
TEST(Layer, MovingALayerBeneathRepaintsBothPlacesAbove) {
    Form form;
    TLayer base(&form);
    base.setGeometry(0, 0, 200, 120);
    base.SetColor(RGBColor(0, 120, 0));
    TLayer block(&base);
    block.setGeometry(10, 10, 30, 30);
    block.SetColor(RGBColor(200, 0, 0));
    TLayer glass(&base);
    glass.setGeometry(0, 0, 200, 120);
    glass.SetColor(clNone);
    auto neutral = FlatMask(200, 120, 128);
    glass.SetMask(neutral.get());
    ASSERT_TRUE(form.ShowAndWait());
    EXPECT_EQ(form.Picture().pixelColor(20, 20), QColor(200, 0, 0));
    block.move(120, 60);
    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(0, 120, 0)) << "the old place";
    EXPECT_EQ(shot.pixelColor(130, 70), QColor(200, 0, 0)) << "the new place";
    block.resize(60, 50);
    // After the resize the block spans x 120 to 179 and y 60 to 109. The point (175, 105) was
    // outside the 30 × 30 block, so it tests the added part.
    EXPECT_EQ(form.Picture().pixelColor(175, 105), QColor(200, 0, 0));
}

TEST(Layer, ResizingABufferedLayerRecreatesItsBuffer) {
    Form form;
    TLayer l(&form);
    l.setGeometry(0, 0, 40, 30);
    l.SetColor(RGBColor(0, 0, 255));
    auto m = FlatMask(5, 5, 128);
    l.SetMask(m.get());
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture();
    ASSERT_EQ(l.Buffer()->Width(), 40);
    // Kept to show that the bitmap itself is replaced when the size changes, and not merely
    // reported with a new width and height.
    const uintptr_t handle = l.Buffer()->BitmapHandle();
    l.resize(70, 35);
    EXPECT_GT(l.DirtyCount(), 0);
    form.Picture();
    EXPECT_EQ(l.Buffer()->Width(), 70);
    EXPECT_EQ(l.Buffer()->Height(), 35);
    EXPECT_NE(l.Buffer()->BitmapHandle(), handle);
    // (69, 34) is the last pixel of the new 70 × 35 buffer, outside the old 40 × 30, so the fill
    // has to reach the new corner.
    EXPECT_EQ(BufferPixel(*l.Buffer(), 69, 34), QColor(0, 0, 255));
    EXPECT_EQ(l.DirtyCount(), 0);
}

// A region clips the layer both on the screen and for the mouse. The form point (22, 22) is layer
// point (2, 2), in the corner cut off by the ellipse: the black layer shows there and gets the
// press. (60, 50) is the centre of the ellipse and belongs to the round layer.
TEST(Layer, WindowRegions) {
    Form form;
    TLayer lower(&form);
    lower.setGeometry(0, 0, 200, 120);
    lower.SetColor(RGBColor(0, 0, 0));
    TLayer round(&form);
    round.setGeometry(20, 20, 80, 60);
    round.SetColor(RGBColor(250, 250, 250));
    int roundPresses = 0, lowerPresses = 0;
    QObject::connect(
        &round, &TLayer::mouseDown,
        [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) { ++roundPresses; });
    QObject::connect(
        &lower, &TLayer::mouseDown,
        [&](TLayer*, TMouseButton, Qt::KeyboardModifiers, int, int) { ++lowerPresses; });
    round.SetLayerRegion(lrElliptic);
    ASSERT_TRUE(form.ShowAndWait());
    QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(60, 50), QColor(250, 250, 250));
    EXPECT_EQ(shot.pixelColor(22, 22), QColor(0, 0, 0)) << "outside the ellipse";
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(22, 22));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(lowerPresses, 1);
    EXPECT_EQ(roundPresses, 1);

    // The region keeps its shape and size: a resize or RRectRgn alone changes nothing.
    const QRegion before = round.mask();
    round.resize(120, 90);
    round.SetRRectRgn(30);
    EXPECT_EQ(round.mask(), before);
    round.SetLayerRegion(lrRoundRect);
    const QRegion rr = round.mask();
    EXPECT_TRUE(rr.contains(QPoint(60, 2)));
    EXPECT_FALSE(rr.contains(QPoint(1, 1))) << "rounded corner";
    // Column 119 is the last one of the new width 120, so the rounded region was built from the
    // resized layer and not from the old 80 × 60.
    EXPECT_TRUE(rr.contains(QPoint(119, 45)));
    round.SetLayerRegion(lrNone);
    // An empty mask means for a QWidget that it is not clipped, not that it is invisible.
    EXPECT_TRUE(round.mask().isEmpty());
}

// Offsets and Outer are added up at each edge: left 2 + 1 = 3, top 3 + 1 = 4, right 100 - 4 - 1 =
// 95, bottom 80 - 5 - 1 = 74. The top child keeps its height of 15 and gets the width 92; the
// client child takes the rest from y = 19, 74 - 19 = 55 high. The setters realign the children
// without a call to Realign.
TEST(Layer, ChildAlignmentHonoursOffsetsAndOuter) {
    TLayer l;
    l.resize(100, 80);
    TLayer top(&l), fill(&l);
    top.resize(10, 15);
    top.SetAlign(alTop);
    fill.SetAlign(alClient);
    l.SetOffsetLeft(2);
    l.SetOffsetTop(3);
    l.SetOffsetRight(4);
    l.SetOffsetBottom(5);
    l.SetOuter(1);
    EXPECT_EQ(top.geometry(), QRect(3, 4, 92, 15));
    EXPECT_EQ(fill.geometry(), QRect(3, 19, 92, 55));
}

TEST(Layer, FormsSetPropertiesByKeyName) {
    // Forms give enumerations by key name and glyphs by resource name.
    TLayer l;
    // setProperty returns true only for a declared property whose value could be converted, so a
    // misspelt property or key name fails here before the getters are read.
    EXPECT_TRUE(l.setProperty("CaptionFX", "tfxEmboss"));
    EXPECT_TRUE(l.setProperty("CaptionAlign", "aLeftUp"));
    EXPECT_TRUE(l.setProperty("MaskAlign", "aTile"));
    EXPECT_TRUE(l.setProperty("LayerRegion", "lrElliptic"));
    EXPECT_TRUE(l.setProperty("Color", int(clNone)));
    EXPECT_TRUE(l.setProperty("OffsetLeft", 3));
    EXPECT_EQ(l.CaptionFX(), tfxEmboss);
    EXPECT_EQ(l.CaptionAlign(), aLeftUp);
    EXPECT_EQ(l.MaskAlign(), aTile);
    EXPECT_EQ(l.LayerRegion(), lrElliptic);
    EXPECT_EQ(l.Color(), clNone);
    EXPECT_EQ(l.OffsetLeft(), 3);
    // Values outside a property's subrange are refused.
    l.SetCaptionAlign(aTile);
    EXPECT_EQ(l.CaptionAlign(), aLeftUp);
    l.SetMaskAlign(aStretch);
    EXPECT_EQ(l.MaskAlign(), aTile);
    TButtonLayer b;
    EXPECT_TRUE(b.setProperty("GlyphUpResource", ":/glyphs/round18_up.dat"));
    // The size comes from the loaded glyph, so it also shows that the resource was found and read.
    EXPECT_EQ(b.size(), QSize(18, 18));
    EXPECT_TRUE(b.setProperty("GlyphInactive", 164));
    // The property GlyphInactive is read back through GlyphLevel; the names differ, the value is
    // the same.
    EXPECT_EQ(b.GlyphLevel(), 164);
}

} // namespace
