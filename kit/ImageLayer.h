// A layer that shows a picture: placed at one of nine spots (and then draggable with the left
// button when AutoScroll is on), tiled, or stretched over its content; JPEG pictures can be
// scaled down at decoding. The layer owns its copy of the picture. User-interface thread only.
#pragma once

#include "kit/Layer.h"
#include "platform/Picture.h"

class TImageLayer : public TLayer {
    Q_OBJECT
    Q_PROPERTY(QString ImageFile READ ImageFile WRITE SetImageFile)
    Q_PROPERTY(Channels::TAligns ImageAlign READ ImageAlign WRITE SetImageAlign)
    Q_PROPERTY(bool ImageClient READ ImageClient WRITE SetImageClient)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
public:
    explicit TImageLayer(QWidget* parent = nullptr);
    ~TImageLayer() override;

    // The layer keeps its own copy of the picture.
    TPicture* Image() const { return FImage.get(); }
    void SetImage(const TPicture& Value) { FImage->Assign(Value); }
    // Loads the picture from a file or resource (for forms); a failure is shown as a message.
    QString ImageFile() const { return FImageFile; }
    void SetImageFile(const QString& Path);
    TImageAlign ImageAlign() const { return FImageAlign; }
    void SetImageAlign(TImageAlign Value);
    bool ImageClient() const { return FImageClient; }
    void SetImageClient(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }
    TJPEGScale Scale() const { return FScale; }
    void SetScale(TJPEGScale Value);

    TPoint ScrollPos() const { return FScrollPos; }
    TPoint DragPos() const { return FDragPos; }

    int HitTest(const QPoint& clientPos) override;

protected:
    bool ExcludeFill(QRect& R) override;
    void DrawContent(QPainter& Canvas, const QRect& ClipRect, const QRect& Content) override;
    void AlignControls(QRect R) override;
    void MouseDown(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) override;

private:
    void ImageChanged();
    bool PicturePresent() const { return FImage->HasGraphic(); }
    void ApplyAutoSize();

    TPoint FScrollPos;
    TPoint FDragPos;
    std::unique_ptr<TPicture> FImage;
    TImageAlign FImageAlign = aCenter;
    bool FImageClient = false;
    TJPEGScale FScale = jsFullSize;
    bool FAutoSize = false;
    bool FAutoScroll = false;
    QString FImageFile;
    // The present picture's decoding failure has been shown already.
    bool FDecodeFailureShown = false;
};
