// The picture container of the image layers: empty, or one graphic, a bitmap, an icon or a
// JPEG image. A JPEG image keeps its compressed bytes and decodes them with libjpeg-turbo at
// full, half, quarter or eighth size, once per scale, keeping the decoded bitmap for drawing.
// JPEG data comes from outside: a damaged stream never crashes; loading rejects what is not a
// readable JPEG header, and a failed decode leaves an empty bitmap with a message in
// LastError(). The container owns its graphic; OnChange is raised after every change.
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage {
public:
    // Reads the header of data; false (with LastError) when it is not a usable JPEG image.
    bool LoadFromData(const QByteArray& data);

    TJPEGScale Scale() const { return scale_; }
    // Takes effect at the next decode; the size follows at once.
    void SetScale(TJPEGScale scale);

    // Size at the current scale, known from the header without decoding.
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Decodes now unless the bitmap for the current scale is already there; false on failure.
    bool DIBNeeded();
    // The decoded picture (decoded on first use); null when decoding failed.
    const QImage& Bitmap();
    const QString& LastError() const { return error_; }
    const QByteArray& Data() const { return data_; }

    // Upper limit of a decoded picture, in pixels; larger ones are refused.
    static constexpr qint64 kMaxPixels = qint64(1) << 26;

private:
    void UpdateSize();

    QByteArray data_;
    TJPEGScale scale_ = jsFullSize;
    int fullWidth_ = 0, fullHeight_ = 0;
    int width_ = 0, height_ = 0;
    QImage bitmap_;
    bool decoded_ = false;
    QString error_;
};

class TPicture {
public:
    enum Kind { pkNone, pkBitmap, pkIcon, pkJPEG };

    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    Kind GraphicKind() const { return kind_; }
    bool HasGraphic() const { return kind_ != pkNone; }
    int Width() const;
    int Height() const;
    TJPEGImage* JPEG() { return kind_ == pkJPEG ? jpeg_.get() : nullptr; }

    void Clear();
    void SetBitmap(const QImage& image);
    // An icon is drawn at size (its natural size in the container).
    void SetIcon(const QIcon& icon, QSize size = QSize(32, 32));
    // JPEG bytes; false (picture unchanged) when the header cannot be read.
    bool SetJPEGData(const QByteArray& data, QString* error = nullptr);
    // By file contents: JPEG, or any image Qt reads as a bitmap, or an .ico as an icon.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    void Assign(const TPicture& source);

    // Draws at natural size with the top-left corner at pos / stretched into r.
    void Draw(QPainter& painter, QPoint pos);
    void StretchDraw(QPainter& painter, const QRect& r);

    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    const QImage* Image();

    Kind kind_ = pkNone;
    QImage bitmap_;
    QIcon icon_;
    QSize iconSize_;
    std::shared_ptr<TJPEGImage> jpeg_;
};
