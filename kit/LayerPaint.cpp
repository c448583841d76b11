// TLayer's paint pipeline: the background of what lies beneath, the fill, the content, the mask,
// the caption and the children, into the layer's buffer or straight onto the canvas.
#include "kit/Layer.h"

#include "kit/LayerChildren.h"
#include "platform/MessageBox.h"

#include <QPaintEvent>
#include <QPainterPath>

namespace {

using layerchildren::ForEachChild;
using layerchildren::IsGraphicControl;

// Text formats of the caption alignments.
int CaptionFlags(TTextAlign a) {
    // The three top alignments leave out TextSingleLine, so line breaks in the caption are kept
    // there; with the flag, Qt treats them as spaces and draws one line.
    switch (a) {
    case aLeft:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
    case aUp:
        return Qt::AlignTop | Qt::AlignHCenter;
    case aRight:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignRight;
    case aDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignHCenter;
    case aLeftUp:
        return Qt::AlignTop | Qt::AlignLeft;
    case aLeftDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignLeft;
    case aRightUp:
        return Qt::AlignTop | Qt::AlignRight;
    case aRightDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignRight;
    default:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter;
    }
}

} // namespace

// --- painting

void TLayer::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // On a failure DirtyCount stays up, so the next paint tries again.
    if (CatchAtQtBoundary(
            [&] {
                // Children are left out because Qt sends child widgets paint events of their own.
                PaintLayerAt(this, p, e->rect(), false, TPoint{0, 0});
            },
            [this](const QString& text) { ReportPaintFailure(text); }))
        FPaintFailure.clear();
}

void TLayer::ReportPaintFailure(const QString& Text) {
    // The same failure is shown once, not on every repaint; a successful paint clears the stored
    // text, so a later failure is reported again.
    if (Text == FPaintFailure) return;
    FPaintFailure = Text;
    ShowMessageLater(Text);
}

void TLayer::PaintLayerAt(TLayer* Layer, QPainter& Canvas, const QRect& Rect, bool WithChildren,
                          TPoint Offset) {
    // Rect is in the caller's coordinates and Offset is the layer's top-left corner there: a Rect
    // starting at x = 30 with an Offset of 20 starts at 10 inside the layer.
    QRect R = Rect.translated(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, Layer->ClientRect())) return;
    SavedState saved(Canvas);
    Canvas.translate(Offset.X, Offset.Y);
    // A layer draws only inside its own window, wherever it is painted.
    Canvas.setClipRect(Layer->ClientRect(), Qt::IntersectClip);
    if (Layer->UsesBuffer())
        PaintBuffered(Layer, Canvas, R);
    else
        RenderLayer(Layer, Canvas, R);
    if (!WithChildren) return;
    ForEachChild(Layer, [&](QWidget* c) {
        // The canvas is already moved to this layer's origin and R is in its coordinates, so the
        // child's own position is the whole offset at each level of the recursion.
        const TPoint at{c->x(), c->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, R, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, R, at);
        return true;
    });
}

void TLayer::PaintControlAt(QWidget* Control, QPainter& Canvas, const QRect& Rect, TPoint Offset) {
    QRect R = Rect.translated(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, Control->rect())) return;
    // Drawn into a picture of its own first: the control then paints as it does on screen,
    // whatever transform the target canvas has.
    QImage img(R.width(), R.height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Qt places the region's top-left corner at the target point, so the picture needs only R's
    // size. DrawWindowBackground is not asked for, and what the control leaves unpainted stays
    // transparent.
    Control->render(&img, QPoint(0, 0), QRegion(R), QWidget::DrawChildren);
    Canvas.drawImage(QPoint(Offset.X + R.left(), Offset.Y + R.top()), img);
}

void TLayer::PaintBuffered(TLayer* Layer, QPainter& Canvas, const QRect& R) {
    TRGBChannel& buf = *Layer->FBuffer;
    const QRect C = Layer->ClientRect();
    const uintptr_t before = buf.BitmapHandle();
    buf.SetSize(C.width(), C.height());
    buf.SetAllocated(true);
    // A new size or a first allocation gives a new handle and a zeroed store, so the layer must be
    // rendered even if nothing marked it dirty.
    if (buf.BitmapHandle() != before) ++Layer->FDirtyCount;
    // Rendered over the whole client area rather than R, because RenderLayer resets the dirty
    // count and later paints only copy from the buffer.
    if (Layer->FDirtyCount > 0) RenderLayer(Layer, *buf.Canvas(), C);
    QRect X;
    if (IntersectRect(X, C, R)) buf.BitBlt(Canvas, X.left(), X.top(), X);
}

void TLayer::RenderLayer(TLayer* Layer, QPainter& Canvas, const QRect& ClipRect) {
    const QRect Content = Layer->ContentRect();
    QRect R = Content;
    {
        const bool exclude = Layer->ExcludeBackground(R);
        SavedState saved(Canvas, exclude);
        if (exclude) {
            // An unclipped painter has no region to subtract from, so the client area stands in
            // for it.
            const QRegion clip =
                Canvas.hasClipping() ? Canvas.clipRegion() : QRegion(Layer->ClientRect());
            Canvas.setClipRegion(clip.subtracted(QRegion(R)));
        }
        PaintBackground(Layer, Canvas, ClipRect);
    }
    Layer->DrawContent(Canvas, ClipRect, Content);

    // R is passed to both exclusion calls and may have been changed by the first, so it starts
    // again from the content rectangle.
    R = Content;
    const bool exclude = Layer->ExcludeFill(R);
    const TColor color = Layer->Color();
    if (color != clNone) {
        const QColor q = ToQColor(color);
        // The fill is painted after the content and would cover it, except where ExcludeFill keeps
        // a rectangle out.
        QRegion fill(Content);
        if (exclude && !R.isEmpty()) fill = fill.subtracted(QRegion(R));
        for (const QRect& r : fill) Canvas.fillRect(r, q);
    }
    if (!Layer->FCaption.isEmpty()) Layer->DrawCaption(Canvas, Content);
    Layer->ApplyMask(Canvas, ClipRect, Content);
    Layer->FDirtyCount = 0;
}

void TLayer::DrawCaption(QPainter& Canvas, const QRect& Content) {
    SavedState saved(Canvas);
    Canvas.setFont(font());
    QRect T = Content;
    if (FCaptionShift) T = T.translated(FCaptionShiftX, FCaptionShiftY);
    const int flags = CaptionFlags(FCaptionAlign);
    auto draw = [&](const QRect& r, TColor c) {
        Canvas.setPen(ToQColor(c));
        Canvas.drawText(r, flags, FCaption);
    };
    // The offset copies go first so that the caption itself ends up on top: shadow adds a grey
    // copy one pixel down and right, emboss also a white one up and left.
    if (FCaptionFX == tfxShadow || FCaptionFX == tfxEmboss) draw(T.translated(1, 1), clGray);
    if (FCaptionFX == tfxEmboss) draw(T.translated(-1, -1), clWhite);
    draw(T, FontColor());
}

void TLayer::PaintBackground(TLayer* Layer, QPainter& Canvas, const QRect& ClipRect) {
    if (!Layer->IsSeeThrough()) return;
    QWidget* P = Layer->parentWidget();
    if (!P) return;
    if (auto* pl = qobject_cast<TLayer*>(P)) {
        // The parent is painted without its children, since painting them all would reach this
        // layer again and recurse without end. The negative offset brings the parent's point under
        // the layer's corner to the origin.
        PaintLayerAt(pl, Canvas, ClipRect, false, TPoint{-Layer->x(), -Layer->y()});
    } else {
        Canvas.fillRect(ClipRect, P->palette().brush(P->backgroundRole()));
    }
    ForEachChild(P, [&](QWidget* c) {
        // Children come bottom first, so the walk stops at the layer itself: later siblings lie
        // above it and are not part of its background.
        if (c == Layer) return false;
        // Sibling positions are made relative to the layer: a sibling at x = 50 behind a layer at
        // x = 30 is painted at 20.
        const TPoint at{c->x() - Layer->x(), c->y() - Layer->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, ClipRect, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, ClipRect, at);
        return true;
    });
}
