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
                PaintLayerAt(this, p, TRect::FromQRect(e->rect()), false, TPoint{0, 0});
            },
            [this](const QString& text) { ReportPaintFailure(text); }))
        FPaintFailure.clear();
}

void TLayer::ReportPaintFailure(const QString& Text) {
    if (Text == FPaintFailure) return;
    FPaintFailure = Text;
    ShowMessageLater(Text);
}

void TLayer::PaintLayerAt(TLayer* Layer, QPainter& Canvas, const TRect& Rect, bool WithChildren,
                          TPoint Offset) {
    TRect R = Rect.Offset(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, Layer->ClientRect())) return;
    SavedState saved(Canvas);
    Canvas.translate(Offset.X, Offset.Y);
    // A layer draws only inside its own window, wherever it is painted.
    Canvas.setClipRect(Layer->ClientRect().ToQRect(), Qt::IntersectClip);
    if (Layer->UsesBuffer())
        PaintBuffered(Layer, Canvas, R);
    else
        RenderLayer(Layer, Canvas, R);
    if (!WithChildren) return;
    ForEachChild(Layer, [&](QWidget* c) {
        const TPoint at{c->x(), c->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, R, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, R, at);
        return true;
    });
}

void TLayer::PaintControlAt(QWidget* Control, QPainter& Canvas, const TRect& Rect, TPoint Offset) {
    TRect R = Rect.Offset(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, TRect{0, 0, Control->width(), Control->height()})) return;
    // Drawn into a picture of its own first: the control then paints as it does on screen,
    // whatever transform the target canvas has.
    QImage img(R.Width(), R.Height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Control->render(&img, QPoint(0, 0), QRegion(R.ToQRect()), QWidget::DrawChildren);
    Canvas.drawImage(QPoint(Offset.X + R.Left, Offset.Y + R.Top), img);
}

void TLayer::PaintBuffered(TLayer* Layer, QPainter& Canvas, const TRect& R) {
    TRGBChannel& buf = *Layer->FBuffer;
    const TRect C = Layer->ClientRect();
    const uintptr_t before = buf.BitmapHandle();
    buf.SetSize(C.Right, C.Bottom);
    buf.SetAllocated(true);
    if (buf.BitmapHandle() != before) ++Layer->FDirtyCount;
    if (Layer->FDirtyCount > 0) RenderLayer(Layer, *buf.Canvas(), C);
    TRect X;
    if (IntersectRect(X, C, R)) buf.BitBlt(Canvas, X.Left, X.Top, X);
}

void TLayer::RenderLayer(TLayer* Layer, QPainter& Canvas, const TRect& ClipRect) {
    const TRect Content = Layer->ContentRect();
    TRect R = Content;
    {
        const bool exclude = Layer->ExcludeBackground(R);
        SavedState saved(Canvas, exclude);
        if (exclude) {
            const QRegion clip =
                Canvas.hasClipping() ? Canvas.clipRegion() : QRegion(Layer->ClientRect().ToQRect());
            Canvas.setClipRegion(clip.subtracted(QRegion(R.ToQRect())));
        }
        PaintBackground(Layer, Canvas, ClipRect);
    }
    Layer->DrawContent(Canvas, ClipRect, Content);

    R = Content;
    const bool exclude = Layer->ExcludeFill(R);
    const TColor color = Layer->Color();
    if (color != clNone) {
        const QColor q = ToQColor(color);
        QRegion fill(Content.ToQRect());
        if (exclude && !R.IsEmpty()) fill = fill.subtracted(QRegion(R.ToQRect()));
        for (const QRect& r : fill) Canvas.fillRect(r, q);
    }
    if (!Layer->FCaption.isEmpty()) Layer->DrawCaption(Canvas, Content);
    Layer->ApplyMask(Canvas, ClipRect, Content);
    Layer->FDirtyCount = 0;
}

void TLayer::DrawCaption(QPainter& Canvas, const TRect& Content) {
    SavedState saved(Canvas);
    Canvas.setFont(font());
    TRect T = Content;
    if (FCaptionShift) T = T.Offset(FCaptionShiftX, FCaptionShiftY);
    const int flags = CaptionFlags(FCaptionAlign);
    auto draw = [&](const TRect& r, TColor c) {
        Canvas.setPen(ToQColor(c));
        Canvas.drawText(r.ToQRect(), flags, FCaption);
    };
    if (FCaptionFX == tfxShadow || FCaptionFX == tfxEmboss) draw(T.Offset(1, 1), clGray);
    if (FCaptionFX == tfxEmboss) draw(T.Offset(-1, -1), clWhite);
    draw(T, FontColor());
}

void TLayer::PaintBackground(TLayer* Layer, QPainter& Canvas, const TRect& ClipRect) {
    if (!Layer->IsSeeThrough()) return;
    QWidget* P = Layer->parentWidget();
    if (!P) return;
    if (auto* pl = qobject_cast<TLayer*>(P)) {
        PaintLayerAt(pl, Canvas, ClipRect, false, TPoint{-Layer->x(), -Layer->y()});
    } else {
        Canvas.fillRect(ClipRect.ToQRect(), P->palette().brush(P->backgroundRole()));
    }
    ForEachChild(P, [&](QWidget* c) {
        if (c == Layer) return false;
        const TPoint at{c->x() - Layer->x(), c->y() - Layer->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, ClipRect, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, ClipRect, at);
        return true;
    });
}
