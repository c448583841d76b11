/*
 * Shows a picture in a layer and keeps its placement, scrolling and decoding failures in step. A
 * change of the picture comes back through OnChange to ImageChanged, which asks the layer to be
 * redrawn; painting then goes through ExcludeFill and DrawContent, which must agree on where the
 * picture lies. FScrollPos is set by dragging and read by both. FDecodeFailureShown is shared by
 * loading, scaling and painting, so that one failure is not told at every paint.
 */
#include "kit/ImageLayer.h"

#include "platform/CustomControl.h"
#include "platform/MessageBox.h"

#include <QGuiApplication>

#include <algorithm>

// === TImageLayer =============================================================================

TImageLayer::TImageLayer(QWidget* parent) : TLayer(parent), FImage(std::make_unique<TPicture>()) {
    FImage->OnChange = [this] { ImageChanged(); };
}

TImageLayer::~TImageLayer() {
    // The picture must not call back into a layer whose members are being destroyed.
    FImage->OnChange = nullptr;
}

void TImageLayer::ImageChanged() {
    FDecodeFailureShown = false;
    UpdateLayer(true);
    NotifyDesigner();
}

void TImageLayer::SetImageFile(const QString& Path) {
    // The path is kept even when loading fails, so ImageFile then names a picture that is not
    // shown.
    FImageFile = Path;
    if (Path.isEmpty()) {
        FImage->Clear();
        return;
    }
    QString error;
    if (!FImage->LoadFromFile(Path, &error)) {
        ShowMessage(error);
        return;
    }
    // A JPEG picture whose data is damaged past its header is reported now, not at some paint.
    if (TJPEGImage* jpeg = FImage->JPEG(); jpeg && !jpeg->DIBNeeded()) {
        // Set before the message, because the message box runs an event loop in which the layer
        // may paint and meet the same failure.
        FDecodeFailureShown = true;
        ShowMessage(QStringLiteral("%1: %2").arg(Path, jpeg->LastError()));
    }
}

void TImageLayer::SetImageAlign(TImageAlign Value) {
    if (!InImageAlign(Value) || Value == FImageAlign) return;
    FImageAlign = Value;
    if (!PicturePresent()) return;
    // Writing the same value back is deliberate: with ImageClient on it realigns the children to
    // the picture's new place.
    SetImageClient(FImageClient);
    UpdateLayer(true);
}

void TImageLayer::SetImageClient(bool Value) {
    FImageClient = Value;
    if (Value) Realign();
}

void TImageLayer::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (Value && PicturePresent()) ApplyAutoSize();
}

void TImageLayer::ApplyAutoSize() {
    // The offsets are added so that ContentRect comes out at exactly the picture's size: a width
    // of 100 with offsets of 5 and 5 gives a layer 110 wide.
    resize(FImage->Width() + OffsetLeft() + OffsetRight(),
           FImage->Height() + OffsetTop() + OffsetBottom());
}

void TImageLayer::SetScale(TJPEGScale Value) {
    FScale = Value;
    TJPEGImage* jpeg = FImage->JPEG();
    if (!jpeg) return;
    jpeg->SetScale(Value);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // A local object, so that the busy cursor is taken back on every way out, an exception
    // included.
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    FDecodeFailureShown = !jpeg->DIBNeeded();
    if (FDecodeFailureShown) ShowMessage(jpeg->LastError());
    // The old scroll position was measured in pixels of the old scale.
    FScrollPos = TPoint{0, 0};
    if (FAutoSize) ApplyAutoSize();
    UpdateLayer(true);
}

// R comes in as the rectangle the picture is aligned in and leaves as the part of it the picture
// covers. On false R is unchanged.
bool TImageLayer::ExcludeFill(QRect& R) {
    if (!PicturePresent() || FImage->Width() < 1 || FImage->Height() < 1) return false;
    // A JPEG picture whose data cannot be decoded draws nothing, so it covers nothing.
    if (TJPEGImage* jpeg = FImage->JPEG(); jpeg && !jpeg->DIBNeeded()) return false;
    QRect P = AlignRect(R, TPoint{FImage->Width(), FImage->Height()}, FImageAlign);
    // Only a picture at one spot is drawn scrolled; tiles and stretched pictures are not, and
    // the colour must not cover them where a scrolled place would end.
    if (FImageAlign <= aRightDown) P = P.translated(-FScrollPos.X, -FScrollPos.Y);
    IntersectRect(R, R, P); // the null rectangle when they do not meet
    return true;
}

void TImageLayer::DrawContent(QPainter& Canvas, const QRect& ClipRect, const QRect& Content) {
    // Saved before the clip is narrowed, so that each early return below also restores the
    // painter.
    SavedState saved(Canvas);
    Canvas.setClipRect(Content, Qt::IntersectClip);
    const int W = FImage->Width(), H = FImage->Height();
    if (!PicturePresent() || W <= 0 || H <= 0) return;
    // A JPEG picture that cannot be decoded draws nothing; the failure is told once, after the
    // paint, and again only for another picture or scale.
    if (TJPEGImage* jpeg = FImage->JPEG(); jpeg && !jpeg->DIBNeeded()) {
        if (!FDecodeFailureShown) {
            FDecodeFailureShown = true;
            ShowMessageLater(jpeg->LastError());
        }
        return;
    }
    const QRect P = AlignRect(Content, TPoint{W, H}, FImageAlign);
    if (FImageAlign <= aRightDown) {
        FImage->Draw(Canvas, QPoint(P.left() - FScrollPos.X, P.top() - FScrollPos.Y));
    } else if (FImageAlign == aTile) {
        // Columns up to the clip's right edge, rounded up, plus a spare one: content at 10, clip
        // edge at 110 and W = 30 give (100 + 29) / 30 = 4, so 5 columns. A clip well to the left
        // gives a negative count and no columns.
        const int qc = int((RightEdge(ClipRect) - Content.left() + W - 1) / W);
        const int qr = int((BottomEdge(ClipRect) - Content.top() + H - 1) / H);
        const int cols = qc < 0 ? 0 : qc + 1, rows = qr < 0 ? 0 : qr + 1;
        for (int r = 0; r < rows; ++r) {
            const int y = Content.top() + r * H;
            if (y + H < ClipRect.top()) continue;
            for (int c = 0; c < cols; ++c) {
                const int x = Content.left() + c * W;
                if (x + W < ClipRect.left()) continue;
                FImage->Draw(Canvas, QPoint(x, y));
            }
        }
    } else {
        FImage->StretchDraw(Canvas, P);
    }
}

void TImageLayer::AlignControls(QRect R) {
    if (FImageClient && PicturePresent()) {
        const QRect P =
            AlignRect(ClientRect(), TPoint{FImage->Width(), FImage->Height()}, FImageAlign);
        // The base alignment takes the offsets off again, so they are added here to let the
        // children end up on the picture itself.
        R = ExpandByOffsets(P);
    }
    TLayer::AlignControls(R);
}

int TImageLayer::HitTest(const QPoint& p) {
    // A layer that can be dragged takes the mouse everywhere, also where its mask or colour would
    // let it through.
    if (FAutoScroll || IsDesigning()) return HTCLIENT;
    return TLayer::HitTest(p);
}

void TImageLayer::MouseDown(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    TLayer::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft) FDragPos = TPoint{X, Y};
}

void TImageLayer::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
    TLayer::MouseMove(Shift, X, Y);
    // The scroll limits below hold only for a picture that starts at the content's top-left
    // corner, hence aLeftUp alone.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || !LeftButtonHeld() || !FAutoScroll ||
        FImageAlign != aLeftUp || !PicturePresent())
        return;
    const TPoint D{X - FDragPos.X, Y - FDragPos.Y};
    const QRect view = ContentRect();
    TPoint N{FScrollPos.X - D.X, FScrollPos.Y - D.Y};
    N.X = std::min(N.X, FImage->Width() - view.width());
    N.Y = std::min(N.Y, FImage->Height() - view.height());
    // The lower limit comes last so that a picture smaller than the view stays at 0: width 100 in
    // a view of 200 gives at most -100 above, then 0 here. A picture of 300 can scroll to 100.
    N.X = std::max(N.X, 0);
    N.Y = std::max(N.Y, 0);
    if (!(N == FScrollPos)) {
        FScrollPos = N;
        UpdateLayer(true);
    }
    // Moved on even when the limit stopped the scrolling, so that dragging back takes effect at
    // once.
    FDragPos = TPoint{X, Y};
}
