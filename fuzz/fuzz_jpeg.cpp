// Feeds arbitrary bytes to the JPEG reader of the picture container at every decoding scale:
// it must reject or decode them without reading or writing out of bounds.
#include "platform/Picture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJPEGImage jpeg;
    if (!jpeg.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), int(size)))) return 0;
    // Big declared sizes are legal up to the limit; decode those only at the smallest scale to
    // keep each run short.
    const bool big = qint64(jpeg.Width()) * jpeg.Height() > 1 << 20;
    for (TJPEGScale s : {jsFullSize, jsHalf, jsQuarter, jsEighth}) {
        if (big && s != jsEighth) continue;
        jpeg.SetScale(s);
        if (jpeg.DIBNeeded() &&
            (jpeg.Bitmap().width() != jpeg.Width() || jpeg.Bitmap().height() != jpeg.Height()))
            __builtin_trap();
    }
    return 0;
}
