#include "kit/ButtonLayer.h"

// === TButtonLayer ============================================================================

TButtonLayer::TButtonLayer(QWidget* parent)
    : TLayer(parent), FGlyphUp(std::make_unique<TChannel>(false)),
      FGlyphDn(std::make_unique<TChannel>(false)), FNoGlyph(std::make_unique<TChannel>(false)) {
    FCurrentGlyph = FNoGlyph.get();
    SetMaskAlign(aCenter);
    SetColor(clNone);
    SetParentColor(false);
    FGlyphUp->OnChange = [this](TChannel*) { GlyphUpChanged(); };
}

TButtonLayer::~TButtonLayer() {
    if (THitTimer* t = HitTimer()) t->CancelFade(this);
    FGlyphUp->OnChange = nullptr;
}

void TButtonLayer::SetGlyphUpResource(const QString& Path) {
    FGlyphUpResource = Path;
    if (Path.isEmpty())
        FGlyphUp->Assign(nullptr);
    else
        LoadChannelData(*FGlyphUp, Path);
}

void TButtonLayer::SetGlyphDnResource(const QString& Path) {
    FGlyphDnResource = Path;
    if (Path.isEmpty())
        FGlyphDn->Assign(nullptr);
    else
        LoadChannelData(*FGlyphDn, Path);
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
    if (FGlyphLevels[Index] == FGlyphLevel) SetGlyphLevel(Value);
    FGlyphLevels[Index] = Value;
}

void TButtonLayer::GlyphChanged() {
    if (FCurrentGlyph->Allocated())
        resize(FCurrentGlyph->Width() + OffsetLeft() + OffsetRight(),
               FCurrentGlyph->Height() + OffsetTop() + OffsetBottom());
    UpdateLayer(true);
    NotifyDesigner();
}

void TButtonLayer::GlyphUpChanged() {
    FCurrentGlyph = FGlyphUp.get();
    GlyphChanged();
}

void TButtonLayer::SetDown(bool Value) {
    if (Value == FDown) return;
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

void TButtonLayer::DrawContent(QPainter&, const TRect&, const TRect& Content) {
    if (!FCurrentGlyph->Allocated()) return;
    const TRect P = AlignRect(Content, FCurrentGlyph->Size(), MaskAlign());
    if (Mask()->Allocated())
        Buffer()->DrawMaskedChannel(Content, P, FCurrentGlyph, Mask(), FGlyphLevel);
    else
        Buffer()->DrawChannel(Content, P, FCurrentGlyph, FGlyphLevel);
}

void TButtonLayer::ApplyMask(QPainter& Canvas, const TRect& ClipRect, const TRect& Content) {
    if (!FCurrentGlyph->Allocated()) TLayer::ApplyMask(Canvas, ClipRect, Content);
}

bool TButtonLayer::UsesBuffer() {
    return Mask()->Allocated() || FCurrentGlyph->Allocated();
}

int TButtonLayer::HitTest(const QPoint& p) {
    if (IsDesigning()) return TLayer::HitTest(p);
    if (Mask()->Allocated()) {
        const TRect R = AlignRect(ClientRect(), Mask()->Size(), MaskAlign());
        const int v = MaskValueAt(*Mask(), R, p, MaskAlign() == aTile);
        return v > 128 ? HTCLIENT : HTTRANSPARENT;
    }
    if (FCurrentGlyph->Allocated()) {
        const TRect R = AlignRect(ClientRect(), FCurrentGlyph->Size(), MaskAlign());
        if (R.ToQRect().contains(p)) return HTCLIENT;
    }
    return HTTRANSPARENT;
}

void TButtonLayer::WMLButtonDown(QMouseEvent* e) {
    TLayer::WMLButtonDown(e);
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
    SetGlyphLevel(uint8_t(inactive + (active - inactive) * Quarters / 4));
}

void TButtonLayer::CMMouseEnter() {
    THitTimer* t = HitTimer();
    if (FFadeActive && GlyphActive() != GlyphInactive() && t) {
        t->FadeIn(this);
    } else {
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
