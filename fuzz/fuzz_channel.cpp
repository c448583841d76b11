// Fuzzes the "Data" stream reader with any bytes, into a mask and into a palette image. A
// stream either reads (then it writes back to bytes that read again to the same channel, and
// it draws into a small buffer by every operation) or raises EChannelError and leaves the
// channel empty. Any other exception, a crash or an out-of-bounds access is a finding.
#include "kit/Channels.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

TRGBChannel* gTarget = nullptr;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_channel: %s\n", what);
        std::abort();
    }
}

void Exercise(TChannel& ch, const QByteArray& data) {
    try {
        ch.ReadData(data);
    } catch (const EChannelError& e) {
        Check(!ch.Allocated(), "a failed read left the channel allocated");
        const QString m = e.Message();
        Check(m == QLatin1String(SInvalidStreamFormat) || m == QLatin1String(SOnly256Colors),
              "unexpected message");
        return;
    }
    if (!ch.Allocated()) return;
    Check(ch.DataSize() <= kMaxStreamDataSize, "store beyond the cap");

    const QByteArray written = ch.WriteData();
    Check(written.size() == 1064 + ch.DataSize(), "written size");
    TChannel again(ch.IsMask());
    again.ReadData(written);
    Check(again.WriteData() == written, "round trip");
    Check(!again.HasData(&ch), "HasData after a round trip");

    // Draw it at a spot that depends on the input, partly outside the buffer.
    const int x = data.size() > 1 ? int(uint8_t(data[1])) % 80 - 40 : 0;
    const int y = data.size() > 2 ? int(uint8_t(data[2])) % 80 - 40 : 0;
    const QRect clip(-5, -5, 35, 35);
    const QRect pos(x, y, 0, 0); // only its top-left corner is used
    const QRect dest(x, y, 50, 40);
    TRGBChannel& t = *gTarget;
    if (ch.IsMask()) {
        t.DrawShadeMask(clip, pos, &ch);
        t.DrawColorMask(clip, pos, clRed, &ch, 200);
        const auto align = TAligns(data.size() > 3 ? uint8_t(data[3]) % 17 : 0);
        t.DrawMask(clip, dest, clNone, &ch, align);
        t.DrawMask(clip, dest, clBlue, &ch, align);
        t.DrawShadeFrame(clip, dest, &ch);
    } else {
        t.DrawChannel(clip, pos, &ch, 128);
        TChannel mask(true);
        mask.Assign(&ch);
        t.DrawMaskedChannel(clip, pos, &ch, &mask, 255);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    gTarget = new TRGBChannel;
    gTarget->SetSize(33, 27);
    gTarget->SetAllocated(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TChannel mask(true), glyph(false);
    Exercise(mask, bytes);
    Exercise(glyph, bytes);
    return 0;
}
