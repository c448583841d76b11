// TRGBChannel, three bytes a pixel (blue, green, red): the kit's off-screen buffer and the
// target of the blending operations, with a canvas (a QPainter over an upside-down QImage view
// of the store) so that Qt drawing and the blending write the same pixels. The channel owns its
// store, view and canvas. User-interface thread only.
#pragma once

#include "kit/Channel.h"
#include "platform/Colour.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>

class TRGBCanvas;
class TRGBCanvas;

// Three bytes a pixel (blue, green, red) with a canvas; the kit's off-screen buffer and the
// target of the blending operations.
class TRGBChannel : public PixelStore {
public:
    TRGBChannel();
    ~TRGBChannel() override;

    // Unique for each allocation of the store, 0 while not allocated: a changed handle means
    // the buffer was recreated.
    uintptr_t BitmapHandle() const { return FBitmapHandle; }
    // The canvas over the store, nullptr while not allocated. Draw upright with it.
    TRGBCanvas* Canvas() const { return FCanvas.get(); }
    // The store seen as a QImage: memory order, so the picture is upside down. Never copy it
    // while the canvas lives (a shared QImage would detach from the store).
    const QImage* Image() const { return FImage.get(); }

    // Copies the area Source of this buffer upright to (X, Y) of Target, like BitBlt SRCCOPY.
    void BitBlt(QPainter& Target, int X, int Y, const QRect& Source) const;

    // The blending operations. Pos: only its top-left corner is used, the place of the
    // source's top-left pixel. Each does nothing when a precondition fails (see Channels.cpp).
    void DrawChannel(const QRect& ClipRect, const QRect& Pos, const TChannel* Source,
                     uint8_t Level);
    void DrawMaskedChannel(const QRect& ClipRect, const QRect& Pos, const TChannel* Source,
                           const TChannel* Mask, uint8_t Level);
    void DrawColorMask(const QRect& ClipRect, const QRect& Pos, TColor Color, const TChannel* Mask,
                       uint8_t Level);
    void DrawShadeMask(const QRect& ClipRect, const QRect& Pos, const TChannel* Mask);
    void DrawShadeFrame(const QRect& ClipRect, const QRect& DestRect, const TChannel* Mask);
    void DrawMask(const QRect& ClipRect, const QRect& DestRect, TColor Color, const TChannel* Mask,
                  TAligns Align);

protected:
    void AllocData() override;
    void FreeData() override;

private:
    std::unique_ptr<QImage> FImage;
    std::unique_ptr<TRGBCanvas> FCanvas;
    uintptr_t FBitmapHandle = 0;
    mutable QImage FScratch; // BitBlt's upright copy; grows, never shrinks
};

// A painter over a TRGBChannel's store. Its base transform turns the bottom-up store upright:
// fills, pictures and text land where they are drawn. Compose with translate(), save() and
// restore(); setTransform() must start from BaseTransform(). Aliased 1-pixel strokes land one
// row high under the flip; offset them by half a pixel.
class TRGBCanvas : public QPainter {
public:
    explicit TRGBCanvas(QImage* Bitmap);
    ~TRGBCanvas();

    // QTransform(1, 0, 0, −1, 0, H).
    const QTransform& BaseTransform() const { return FBase; }

private:
    QTransform FBase;
};
