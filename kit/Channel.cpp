#include "kit/Channel.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Reads up to n bytes, as many as the device still has; the rest of buf is left as it is.
void ReadSome(QIODevice& stream, void* buf, qint64 n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        qint64 got = stream.read(p, n);
        if (got <= 0) break;
        p += got;
        n -= got;
    }
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Whether a stream's width and height describe a store this unit is willing to allocate. Only
// the store is capped: a long thin picture of any side its field can hold is fine.
bool StreamSizeAcceptable(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    return PixelStore::RowBytesFor(width, 1) * height <= kMaxStreamDataSize;
}

// Applies a stream's size: first the depth, whose refusal names the real reason whatever the
// size (an acceptable size is applied before it, as callers may look at it); then sizes that
// could not be allocated, refused before anything is sized or allocated.
void ApplyStreamSize(TChannel& ch, int64_t width, int64_t height, int bpp) {
    const bool acceptable = StreamSizeAcceptable(width, height);
    if (acceptable) ch.SetSize(int(width), int(height));
    if (bpp != 8) throw EChannelError(SOnly256Colors);
    if (!acceptable) throw EChannelError(SInvalidStreamFormat);
}

} // namespace

TChannel::TChannel(bool AIsMask) : PixelStore(1), FIsMask(AIsMask) {}

TChannel::~TChannel() {
    blockSignals(true);
    SetAllocated(false);
}

void TChannel::AllocData() {
    const int64_t size = PixelStore::RowBytesFor(Width(), 1) * int64_t(Height());
    if (Width() < 0 || Height() < 0 || size > std::numeric_limits<int>::max())
        throw EChannelError(SUnableToAllocChannel);
    // calloc's blocks are aligned for any type, so 4-byte aligned; never ask for 0 bytes, so
    // that Bits is a real address even for an empty picture.
    auto* bits = static_cast<uint8_t*>(std::calloc(size_t(std::max<int64_t>(size, 4)), 1));
    auto* palette = static_cast<uint8_t*>(std::calloc(1024, 1));
    if (!bits || !palette) {
        std::free(bits);
        std::free(palette);
        throw EChannelError(SUnableToAllocChannel);
    }
    FBits = bits;
    FPalette = palette;
}

void TChannel::FreeData() {
    std::free(FBits);
    std::free(FPalette);
    FBits = nullptr;
    FPalette = nullptr;
    Changed();
}

void TChannel::Changed() {
    emit changed(this);
}

void TChannel::Assign(const PixelStore* Source) {
    if (Source == this) return; // emptying first would lose the very pixels to copy
    SetAllocated(false);
    const auto* src = dynamic_cast<const TChannel*>(Source);
    if (!src || !src->Allocated()) return;
    SetSize(src->Size());
    SetAllocated(true);
    std::memcpy(FPalette, src->Palette(), 1024);
    std::memcpy(FBits, src->Bits(), size_t(DataSize()));
    Changed();
}

// The "Data" stream is an 8-bit packed device-independent bitmap: a header of 40 bytes (or the
// older 12), the palette, then the rows bottom-up with their fill bytes. An empty channel is
// one 32-bit zero. Planes, compression, image size, resolutions and colours important are
// ignored on reading; the pixels are always taken as uncompressed rows.
void TChannel::ReadData(QIODevice& Stream) {
    SetAllocated(false);
    uint8_t sizeBytes[4] = {};
    ReadSome(Stream, sizeBytes, 4);
    const uint32_t headerSize = Le32(sizeBytes);
    if (headerSize == 0) return;

    uint8_t stored[1024] = {}; // the palette as stored: 3 or 4 bytes an entry
    int entries = 0, entryBytes = 4;
    if (headerSize == 12) {
        uint8_t h[8] = {};
        ReadSome(Stream, h, 8);
        ApplyStreamSize(*this, Le16(h), Le16(h + 2), Le16(h + 6));
        entries = 256;
        entryBytes = 3;
        ReadSome(Stream, stored, 768);
    } else if (headerSize == 40) {
        uint8_t h[36] = {};
        ReadSome(Stream, h, 36);
        const auto width = int32_t(Le32(h)), height = int32_t(Le32(h + 4));
        const int bpp = Le16(h + 10);
        const uint32_t used = Le32(h + 28);
        // Negative sizes (top-down bitmaps) and stores beyond any form picture are refused.
        ApplyStreamSize(*this, width, height, bpp);
        if (used > 256) throw EChannelError(SInvalidStreamFormat);
        entries = used == 0 ? 256 : int(used);
        ReadSome(Stream, stored, qint64(entries) * 4);
    } else {
        throw EChannelError(SInvalidStreamFormat);
    }

    SetAllocated(true);
    if (!IsMask()) {
        for (int i = 0; i < entries; ++i) {
            std::memcpy(FPalette + i * 4, stored + i * entryBytes, 3);
            FPalette[i * 4 + 3] = 0;
        }
    }
    ReadSome(Stream, FBits, DataSize());
    Changed();
}

void TChannel::ReadData(const QByteArray& Data) {
    QBuffer buf;
    buf.setData(Data);
    buf.open(QIODevice::ReadOnly);
    ReadData(buf);
}

void TChannel::WriteData(QIODevice& Stream) const {
    if (!Allocated()) {
        const uint8_t zero[4] = {};
        Stream.write(reinterpret_cast<const char*>(zero), 4);
        return;
    }
    uint8_t head[40 + 1024] = {};
    PutLe32(head + 0, 40);
    PutLe32(head + 4, uint32_t(Width()));
    PutLe32(head + 8, uint32_t(Height()));
    head[14] = 8;                 // bits per pixel; planes stay 0
    PutLe32(head + 32, 256);      // colours used
    for (int i = 0; i < 256; ++i) // blue, green, red, 0
        std::memcpy(head + 40 + i * 4, FPalette + i * 4, 3);
    Stream.write(reinterpret_cast<const char*>(head), sizeof head);
    Stream.write(reinterpret_cast<const char*>(FBits), DataSize());
}

QByteArray TChannel::WriteData() const {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    WriteData(buf);
    return out;
}

bool TChannel::HasData(const PixelStore* Ancestor) const {
    const auto* a = dynamic_cast<const TChannel*>(Ancestor);
    if (!a) return Allocated();
    if (Allocated() != a->Allocated() || Width() != a->Width() || Height() != a->Height() ||
        IsMask() != a->IsMask())
        return true;
    if (!Allocated()) return false;
    if (!IsMask() && std::memcmp(FPalette, a->Palette(), 1024) != 0) return true;
    return std::memcmp(FBits, a->Bits(), size_t(DataSize())) != 0;
}
