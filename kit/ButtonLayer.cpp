/*
 * Paints a button from whichever glyph FCurrentGlyph points at, and resizes it to fit that glyph.
 * Mouse presses, SetDown and a change of the up glyph repoint it and then call GlyphChanged, which
 * sizes the widget, refits its window region and repaints. PaintsScaledGlyph decides between two
 * ways of painting: the layer's buffer, or double-size art put straight onto the window.
 * DrawContent, UsesBuffer and FitRegionToArt all ask it, so they agree on the way taken. Mouse
 * entry and exit change only the blend level, at once or through FadeTo steps from the shared
 * timer.
 */
#include "kit/ButtonLayer.h"

#include <QFile>

#include <utility>

namespace {

// ":/glyphs/round41_up.dat" → ":/glyphs/round41_up@2x.dat" (or "…_up_mask@2x.dat").
QString ScaledPath(const QString& Path, bool Mask) {
    const int slash = int(Path.lastIndexOf('/'));
    int dot = int(Path.lastIndexOf('.'));
    // A dot before the last slash belongs to a folder, and a name may have no dot at all; the
    // suffix then goes at the very end, so ":/a.b/up" gives ":/a.b/up@2x".
    if (dot <= slash) dot = int(Path.size());
    return Path.left(dot) + (Mask ? QStringLiteral("_mask@2x") : QStringLiteral("@2x")) +
           Path.mid(dot);
}

} // namespace

// === TButtonLayer ============================================================================

TButtonLayer::TButtonLayer(QWidget* parent)
    : TLayer(parent), FGlyphUp(std::make_unique<TChannel>(false)),
      FGlyphDn(std::make_unique<TChannel>(false)), FNoGlyph(std::make_unique<TChannel>(false)) {
    // The empty placeholder keeps FCurrentGlyph from being null, so the other methods need only
    // ask whether it is Allocated.
    FCurrentGlyph = FNoGlyph.get();
    SetMaskAlign(aCenter);
    SetColor(clNone);
    SetParentColor(false);
    connect(FGlyphUp.get(), &TChannel::changed, this, &TButtonLayer::GlyphUpChanged);
}

TButtonLayer::~TButtonLayer() {
    // The timer is shared and outlives a single fade, so it must drop this button before the
    // button is gone.
    if (THitTimer* t = HitTimer()) t->CancelFade(this);
    FGlyphUp->disconnect(this);
}

void TButtonLayer::SetGlyphUp(const TChannel* Value) {
    // Scaled art belongs to a resource, so a glyph given directly drops it. This comes before
    // Assign, whose changed signal refits and repaints with whatever art is in place.
    LoadScaledArt(*FArtUp, QString(), false);
    FGlyphUp->Assign(Value);
}

void TButtonLayer::SetGlyphDn(const TChannel* Value) {
    LoadScaledArt(*FArtDn, QString(), false);
    FGlyphDn->Assign(Value);
}

void TButtonLayer::SetGlyphUpResource(const QString& Path) {
    FGlyphUpResource = Path;
    // The scaled art is read first: the glyph's change repaints with both in place.
    LoadScaledArt(*FArtUp, Path, NeedsScaledArt());
    if (Path.isEmpty())
        FGlyphUp->Assign(nullptr);
    else
        LoadChannelData(*FGlyphUp, Path);
}

void TButtonLayer::SetGlyphDnResource(const QString& Path) {
    FGlyphDnResource = Path;
    LoadScaledArt(*FArtDn, Path, NeedsScaledArt());
    if (Path.isEmpty())
        FGlyphDn->Assign(nullptr);
    else
        LoadChannelData(*FGlyphDn, Path);
}

bool TButtonLayer::NeedsScaledArt() const {
    return devicePixelRatioF() >= 2;
}

void TButtonLayer::LoadScaledArt(ScaledArt& Art, const QString& Path, bool Now) {
    Art.Glyph->Assign(nullptr);
    Art.Mask->Assign(nullptr);
    Art.Picture = QImage();
    Art.Unread = Path;
    if (Now) ReadScaledArt(Art);
}

void TButtonLayer::ReadScaledArt(ScaledArt& Art) {
    // The path is cleared before anything can fail, so a missing or damaged file is tried once and
    // not again at each paint.
    const QString path = std::exchange(Art.Unread, QString());
    if (path.isEmpty()) return;
    // The art is optional; when it is there, a damaged stream is told as the glyph's own is.
    const QString glyph = ScaledPath(path, false), mask = ScaledPath(path, true);
    if (!QFile::exists(glyph) || !QFile::exists(mask)) return;
    try {
        LoadChannelData(*Art.Glyph, glyph);
        LoadChannelData(*Art.Mask, mask);
    } catch (...) {
        // A good glyph with a damaged mask must not stay behind as half a pair.
        Art.Glyph->Assign(nullptr);
        Art.Mask->Assign(nullptr);
        throw;
    }
}

// Returns null unless both parts are present, of the right kind and exactly twice the glyph's
// size: a 41 by 41 glyph needs 82 by 82 for each. The placeholder glyph has no art. Callers that
// dereference the result test PaintsScaledGlyph first.
TButtonLayer::ScaledArt* TButtonLayer::CurrentArt() const {
    ScaledArt* art = FCurrentGlyph == FGlyphUp.get()   ? FArtUp.get()
                     : FCurrentGlyph == FGlyphDn.get() ? FArtDn.get()
                                                       : nullptr;
    // Art left unread on a screen that did not need it is read when one does (once: what
    // cannot be read is told, later, and the glyph is painted at one pixel a point).
    if (art && !art->Unread.isEmpty() && NeedsScaledArt())
        CatchAtQtBoundary([art] { ReadScaledArt(*art); });
    if (!art || !FCurrentGlyph->Allocated() || !art->Glyph->Allocated() ||
        !art->Mask->Allocated() || !art->Mask->IsMask() || art->Glyph->IsMask())
        return nullptr;
    const int w = FCurrentGlyph->Width() * 2, h = FCurrentGlyph->Height() * 2;
    if (art->Glyph->Width() != w || art->Glyph->Height() != h || art->Mask->Width() != w ||
        art->Mask->Height() != h)
        return nullptr;
    return art;
}

bool TButtonLayer::PaintsScaledGlyph() const {
    // A layer mask is drawn at one pixel a point; with it the button stays in its buffer.
    return devicePixelRatioF() >= 2 && !Mask()->Allocated() && CurrentArt();
}

// Built once and kept until LoadScaledArt clears it. The format is premultiplied, so each colour
// is scaled by its coverage: red 200 at coverage 128 is stored as 200 * 128 / 255 = 100.
const QImage& TButtonLayer::ScaledPicture(ScaledArt& Art) {
    if (!Art.Picture.isNull()) return Art.Picture;
    const TChannel& g = *Art.Glyph;
    const TChannel& m = *Art.Mask;
    QImage img(g.Width(), g.Height(), QImage::Format_ARGB32_Premultiplied);
    const uint8_t* pal = g.Palette();
    for (int y = 0; y < g.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The channels' rows are addressed as the glyph art writes them.
        const uint8_t* s = g.PixelAddress(0, y + 1);
        const uint8_t* a = m.PixelAddress(0, y + 1);
        for (int x = 0; x < g.Width(); ++x) {
            const uint8_t* e = pal + (size_t(s[x]) << 2); // blue, green, red
            const int al = a[x];
            line[x] = qRgba(e[2] * al / 255, e[1] * al / 255, e[0] * al / 255, al);
        }
    }
    // Makes 82 pixels span 41 points, so the picture fills the same rectangle as the plain glyph.
    img.setDevicePixelRatio(2);
    Art.Picture = std::move(img);
    return Art.Picture;
}

void TButtonLayer::WriteGlyphUpResource(const QString& Path) {
    CatchAtQtBoundary([&] { SetGlyphUpResource(Path); });
}

void TButtonLayer::WriteGlyphDnResource(const QString& Path) {
    CatchAtQtBoundary([&] { SetGlyphDnResource(Path); });
}

void TButtonLayer::SetGlyphLevel(uint8_t Value) {
    if (Value == FGlyphLevel) return;
    FGlyphLevel = Value;
    if (FCurrentGlyph->Allocated()) UpdateLayer(true);
}

void TButtonLayer::SetGlyphLevelIndex(int Index, uint8_t Value) {
    if (Value == FGlyphLevels[Index]) return;
    // A button resting at the old end level follows it to the new one; one in mid-fade keeps its
    // level. With the inactive level going from 64 to 100, a button at 64 moves to 100 but one at
    // 159 stays. The test needs the old value, so the store comes after it.
    if (FGlyphLevels[Index] == FGlyphLevel) SetGlyphLevel(Value);
    FGlyphLevels[Index] = Value;
}

void TButtonLayer::GlyphChanged() {
    if (FCurrentGlyph->Allocated())
        resize(FCurrentGlyph->Width() + OffsetLeft() + OffsetRight(),
               FCurrentGlyph->Height() + OffsetTop() + OffsetBottom());
    // Follows the resize because the art's rows are placed within the content rectangle.
    FitRegionToArt();
    UpdateLayer(true);
    NotifyDesigner();
}

void TButtonLayer::GlyphUpChanged() {
    CatchAtQtBoundary([this] {
        FCurrentGlyph = FGlyphUp.get();
        GlyphChanged();
    });
}

void TButtonLayer::SetDown(bool Value) {
    if (Value == FDown) return;
    // FDown still holds the old state here, so this branch is the release.
    if (FDown) {
        FCurrentGlyph = FGlyphUp.get();
        SetCaptionShift(false);
    } else {
        FCurrentGlyph = FGlyphDn.get();
        SetCaptionShift(true);
    }
    FDown = Value;
    GlyphChanged();
}

void TButtonLayer::showEvent(QShowEvent* e) {
    TLayer::showEvent(e);
    FitRegionToArt(); // the screen, and so the device pixel ratio, is known now
}

// FGivenRegion is the region set by others and FFittedRegion the last one left here; a mask that
// differs from the latter must be new. Each fit starts from the given region, so points added for
// one glyph do not pile up when another is shown.
void TButtonLayer::FitRegionToArt() {
    const QRegion current = mask();
    if (current != FFittedRegion) FGivenRegion = current; // the layer made a region since
    if (FGivenRegion.isEmpty()) {
        FFittedRegion = QRegion();
        return; // nothing cuts the rim
    }
    QRegion want = FGivenRegion;
    if (PaintsScaledGlyph()) {
        const TChannel& m = *CurrentArt()->Mask;
        const QRect P = AlignRect(ContentRect(), FCurrentGlyph->Size(), MaskAlign());
        // Each point stands for a two by two block of mask pixels and joins the region if any of
        // them is non-zero. Neighbouring points are added as one strip: with points 3 to 5
        // covered, from is 3, x stops at 6 and the strip is 3 wide.
        for (int y = 0; y < FCurrentGlyph->Height(); ++y) {
            const uint8_t* r0 = m.PixelAddress(0, 2 * y + 1);
            const uint8_t* r1 = m.PixelAddress(0, 2 * y + 2);
            auto covered = [&](int x) {
                return (r0[2 * x] | r0[2 * x + 1] | r1[2 * x] | r1[2 * x + 1]) != 0;
            };
            for (int x = 0; x < FCurrentGlyph->Width();) {
                if (!covered(x)) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < FCurrentGlyph->Width() && covered(x)) ++x;
                want += QRect(P.left() + from, P.top() + y, x - from, 1);
            }
        }
    }
    FFittedRegion = want;
    if (want != current) setMask(want);
}

void TButtonLayer::DrawContent(QPainter& Canvas, const QRect&, const QRect& Content) {
    if (!FCurrentGlyph->Allocated()) return;
    const QRect P = AlignRect(Content, FCurrentGlyph->Size(), MaskAlign());
    if (PaintsScaledGlyph()) {
        // The opacity is undone on leaving, so it does not carry over to later painting on this
        // canvas.
        SavedState saved(Canvas);
        Canvas.setOpacity(FGlyphLevel / 255.0);
        Canvas.drawImage(P.topLeft(), ScaledPicture(*CurrentArt()));
        return;
    }
    if (Mask()->Allocated())
        Buffer()->DrawMaskedChannel(Content, P, FCurrentGlyph, Mask(), FGlyphLevel);
    else
        Buffer()->DrawChannel(Content, P, FCurrentGlyph, FGlyphLevel);
}

void TButtonLayer::ApplyMask(QPainter& Canvas, const QRect& ClipRect, const QRect& Content) {
    // With a glyph present, DrawContent has already blended through the mask, and applying it
    // again would thin the edges twice.
    if (!FCurrentGlyph->Allocated()) TLayer::ApplyMask(Canvas, ClipRect, Content);
}

bool TButtonLayer::UsesBuffer() {
    // The buffer has one pixel a point; scaled art is painted onto the window's own pixels.
    if (PaintsScaledGlyph()) return false;
    return Mask()->Allocated() || FCurrentGlyph->Allocated();
}

int TButtonLayer::HitTest(const QPoint& p) {
    if (IsDesigning()) return TLayer::HitTest(p);
    if (Mask()->Allocated()) {
        const QRect R = AlignRect(ClientRect(), Mask()->Size(), MaskAlign());
        const int v = MaskValueAt(*Mask(), R, p, MaskAlign() == aTile);
        // Mask values up to and including 128 let the mouse through.
        return v > 128 ? HTCLIENT : HTTRANSPARENT;
    }
    if (FCurrentGlyph->Allocated()) {
        const QRect R = AlignRect(ClientRect(), FCurrentGlyph->Size(), MaskAlign());
        if (R.contains(p)) return HTCLIENT;
    }
    return HTTRANSPARENT;
}

void TButtonLayer::WMLButtonDown(QMouseEvent* e) {
    TLayer::WMLButtonDown(e);
    // A radio button's glyph follows SetDown alone. For the others a press swaps the glyph without
    // touching FDown.
    if (IsDesigning() || FRadioButton) return;
    SetCaptionShift(FPressShiftsCaption);
    FCurrentGlyph = FGlyphDn.get();
    GlyphChanged();
}

void TButtonLayer::WMLButtonUp(QMouseEvent* e) {
    TLayer::WMLButtonUp(e);
    if (IsDesigning() || FRadioButton) return;
    SetCaptionShift(false);
    FCurrentGlyph = FGlyphUp.get();
    GlyphChanged();
}

void TButtonLayer::FadeTo(int Quarters) {
    const int active = GlyphActive(), inactive = GlyphInactive();
    // Worked in int because the difference may be negative. From 64 to 255 the steps 1 to 4 give
    // 111, 159, 207 and 255; from 200 to 100 the first gives 175.
    SetGlyphLevel(uint8_t(inactive + (active - inactive) * Quarters / 4));
}

void TButtonLayer::CMMouseEnter() {
    THitTimer* t = HitTimer();
    if (FFadeActive && GlyphActive() != GlyphInactive() && t) {
        t->FadeIn(this);
    } else {
        // A fade still running would overwrite the level at its next step, so it is cancelled
        // before the jump.
        if (t) t->CancelFade(this);
        SetGlyphLevel(uint8_t(GlyphActive()));
    }
    TLayer::CMMouseEnter();
}

void TButtonLayer::CMMouseLeave() {
    THitTimer* t = HitTimer();
    if (FFadeInactive && GlyphActive() != GlyphInactive() && t) {
        t->FadeOut(this);
    } else {
        if (t) t->CancelFade(this);
        SetGlyphLevel(uint8_t(GlyphInactive()));
    }
    TLayer::CMMouseLeave();
}
