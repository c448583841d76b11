/*
 * Holds a picture as a bitmap, an icon or a JPEG, and paints it. Loading a JPEG reads just its
 * header for the size; the pixels are decoded at the current scale when Bitmap() first needs them,
 * and a new scale or new data drops them again. Fatal libjpeg errors jump back to the setjmp in
 * ReadHeader or RunDecode and come out as an error text. TPicture keeps one kind at a time and
 * calls Changed() after a switch.
 */
#include "platform/Picture.h"

#include <QFile>
#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back out.
struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to pub, and ErrorExit casts it back to
    // the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {} // warnings (e.g. a truncated stream) are not shown

// The scale's value is a power of two: value 2 gives 4, a quarter of the width and height.
int Denominator(TJPEGScale scale) {
    return 1 << int(scale);
}

// Everything that lives across setjmp is kept outside the function that calls it.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Reads the header and the output size at scale; returns false with a message on failure.
bool ReadHeader(Decoder& d, const QByteArray& data, TJPEGScale scale, QString& error) {
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = ErrorExit;
    d.err.pub.output_message = OutputMessage;
    d.err.message[0] = 0;
    // Set before jpeg_create_decompress, which can itself report an error. The jump target is good
    // only while this function runs, so RunDecode sets its own.
    if (setjmp(d.err.jump)) {
        error = QStringLiteral("JPEG error: %1").arg(QString::fromLatin1(d.err.message));
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // libjpeg reads straight from data without copying it, so the array must stay alive and
    // unchanged until decoding ends.
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    // The scale is set after jpeg_read_header because that call puts the decompression parameters
    // back to their defaults.
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = static_cast<unsigned>(Denominator(scale));
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

} // namespace

// On failure the picture loaded before stays as it was; just error_ changes.
bool TJPEGImage::LoadFromData(const QByteArray& data) {
    if (data.isEmpty()) {
        error_ = QStringLiteral("JPEG error: empty data");
        return false;
    }
    Decoder d;
    QString error;
    if (!ReadHeader(d, data, jsFullSize, error)) {
        error_ = error;
        return false;
    }
    // The limit applies to the full size, whatever the scale, before memory for pixels is asked
    // for. The product is taken in 64 bits: 60000 x 60000 is 3.6 billion, too much for an int.
    if (qint64(d.cinfo.image_width) * d.cinfo.image_height > kMaxPixels) {
        error_ = QStringLiteral("JPEG error: picture of %1 x %2 pixels is too large")
                     .arg(d.cinfo.image_width)
                     .arg(d.cinfo.image_height);
        return false;
    }
    data_ = data;
    fullWidth_ = int(d.cinfo.image_width);
    fullHeight_ = int(d.cinfo.image_height);
    error_.clear();
    UpdateSize();
    return true;
}

void TJPEGImage::UpdateSize() {
    // libjpeg rounds the scaled size up.
    const int den = Denominator(scale_);
    // With a full width of 1001 and den 4 this is 1004 / 4 = 251, so the size is known without
    // decoding.
    width_ = (fullWidth_ + den - 1) / den;
    height_ = (fullHeight_ + den - 1) / den;
    bitmap_ = QImage();
    decoded_ = false;
}

void TJPEGImage::SetScale(TJPEGScale scale) {
    if (scale == scale_) return;
    scale_ = scale;
    UpdateSize();
}

namespace {

// One decode; everything that must survive a longjmp lives here, not in the jumping frame.
struct DecodeJob {
    Decoder d;
    QImage image;
    std::vector<unsigned char> row;
    QString error;
};

bool RunDecode(DecodeJob& job) {
    Decoder& d = job.d;
    if (setjmp(d.err.jump)) {
        job.error = QStringLiteral("JPEG error: %1").arg(QString::fromLatin1(d.err.message));
        return false;
    }
    // libjpeg does not turn CMYK into RGB, so those files are read as CMYK and converted below.
    // The others come out as BGRX, the byte order of Format_RGB32 on a little-endian machine, and
    // go straight into the image.
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&d.cinfo);
    const int w = int(d.cinfo.output_width), h = int(d.cinfo.output_height);
    job.image = QImage(w, h, QImage::Format_RGB32);
    if (job.image.isNull()) {
        job.error = QStringLiteral("JPEG error: out of memory for %1 x %2 pixels").arg(w).arg(h);
        return false;
    }
    if (cmyk) job.row.resize(size_t(w) * 4);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        // Taken before the read, since jpeg_read_scanlines moves output_scanline on.
        const int y = int(d.cinfo.output_scanline);
        unsigned char* line = cmyk ? job.row.data() : job.image.scanLine(y);
        JSAMPROW rows[1] = {line};
        jpeg_read_scanlines(&d.cinfo, rows, 1);
        if (cmyk) {
            // Adobe writes inverted CMYK; this is the usual conversion.
            auto* out = reinterpret_cast<QRgb*>(job.image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &job.row[size_t(x) * 4];
                const int k = p[3];
                // Inverted values mean 255 is no ink: p[0] = 200 with k = 128 gives red 200 * 128
                // / 255 = 100, and k = 0 gives black.
                out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

} // namespace

bool TJPEGImage::DIBNeeded() {
    if (decoded_) return !bitmap_.isNull();
    // Set before the attempt, so a failed decode is not repeated at each draw; UpdateSize clears
    // it after a load or a change of scale.
    decoded_ = true;
    bitmap_ = QImage();
    if (data_.isEmpty()) return false;
    auto job = std::make_unique<DecodeJob>();
    if (!ReadHeader(job->d, data_, scale_, job->error) || !RunDecode(*job)) {
        error_ = job->error;
        return false;
    }
    bitmap_ = std::move(job->image);
    width_ = bitmap_.width();
    height_ = bitmap_.height();
    error_.clear();
    return true;
}

// Gives a null image when decoding fails. The reference is to the member, so its content changes
// with the next load or scale.
const QImage& TJPEGImage::Bitmap() {
    DIBNeeded();
    return bitmap_;
}

// A JPEG answers from its header and scale without being decoded; an icon answers with the size
// given to SetIcon.
int TPicture::Width() const {
    switch (kind_) {
    case pkBitmap:
        return bitmap_.width();
    case pkIcon:
        return iconSize_.width();
    case pkJPEG:
        return jpeg_->Width();
    default:
        return 0;
    }
}

int TPicture::Height() const {
    switch (kind_) {
    case pkBitmap:
        return bitmap_.height();
    case pkIcon:
        return iconSize_.height();
    case pkJPEG:
        return jpeg_->Height();
    default:
        return 0;
    }
}

void TPicture::Clear() {
    kind_ = pkNone;
    bitmap_ = QImage();
    icon_ = QIcon();
    jpeg_.reset();
    Changed();
}

void TPicture::SetBitmap(const QImage& image) {
    icon_ = QIcon();
    jpeg_.reset();
    bitmap_ = image;
    kind_ = image.isNull() ? pkNone : pkBitmap;
    Changed();
}

void TPicture::SetIcon(const QIcon& icon, QSize size) {
    bitmap_ = QImage();
    jpeg_.reset();
    icon_ = icon;
    iconSize_ = size;
    kind_ = icon.isNull() ? pkNone : pkIcon;
    // The icon is rendered once here, so Image() can hand it out like a plain bitmap.
    if (kind_ == pkIcon) bitmap_ = icon.pixmap(size).toImage();
    Changed();
}

bool TPicture::SetJPEGData(const QByteArray& data, QString* error) {
    // Loaded into a new object first, so bad data leaves the current picture untouched and
    // Changed() uncalled.
    auto jpeg = std::make_shared<TJPEGImage>();
    if (!jpeg->LoadFromData(data)) {
        if (error) *error = jpeg->LastError();
        return false;
    }
    bitmap_ = QImage();
    icon_ = QIcon();
    jpeg_ = std::move(jpeg);
    kind_ = pkJPEG;
    Changed();
    return true;
}

bool TPicture::LoadFromFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    // A JPEG is known by its first two bytes, not by its name, so one saved as .png still takes
    // the JPEG path.
    if (data.startsWith("\xFF\xD8")) return SetJPEGData(data, error);
    // An icon that yields no sizes falls through to the general image loader below.
    if (path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
        QIcon icon(path);
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
            SetIcon(icon, icon.availableSizes().first());
            return true;
        }
    }
    QImage image;
    if (!image.loadFromData(data)) {
        if (error) *error = QStringLiteral("%1 is not a picture").arg(path);
        return false;
    }
    SetBitmap(image);
    return true;
}

void TPicture::Assign(const TPicture& source) {
    if (&source == this) return;
    kind_ = source.kind_;
    bitmap_ = source.bitmap_;
    icon_ = source.icon_;
    iconSize_ = source.iconSize_;
    // A JPEG image is copied with its scale; the decoded bitmap is shared until changed.
    jpeg_ = source.jpeg_ ? std::make_shared<TJPEGImage>(*source.jpeg_) : nullptr;
    Changed();
}

// May decode a JPEG on the first call. Null means there is no picture or the decode failed, and
// the drawing methods then paint nothing.
const QImage* TPicture::Image() {
    switch (kind_) {
    case pkBitmap:
    case pkIcon:
        return &bitmap_;
    case pkJPEG: {
        const QImage& b = jpeg_->Bitmap();
        return b.isNull() ? nullptr : &b;
    }
    default:
        return nullptr;
    }
}

void TPicture::Draw(QPainter& painter, QPoint pos) {
    if (const QImage* img = Image()) painter.drawImage(pos, *img);
}

void TPicture::StretchDraw(QPainter& painter, const QRect& r) {
    // Leaving early also spares a JPEG decode when there is no area to paint.
    if (r.isEmpty()) return;
    if (const QImage* img = Image()) painter.drawImage(r, *img);
}
