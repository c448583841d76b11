// Channels: layout, life cycle, change notices, Assign, the "Data" stream and its write test,
// and the RGB buffer's canvas over the bottom-up store.
#include "kit/Channels.h"
#include "RectEdges.h"
#include "tests/kit/ChannelFiler.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void PutLe32(QByteArray& a, uint32_t v) {
    // The low byte goes first, whatever the byte order of the host: 40 becomes 28 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) a.append(char((v >> (8 * i)) & 0xFF));
}
void PutLe16(QByteArray& a, uint16_t v) {
    a.append(char(v & 0xFF));
    a.append(char(v >> 8));
}

// A 40-byte-header stream: header, `entries` palette entries, then `pixels`.
QByteArray Stream40(int32_t w, int32_t h, uint16_t bpp, uint32_t used, int entries,
                    const QByteArray& pixels) {
    QByteArray a;
    PutLe32(a, 40);
    // The cast keeps the bit pattern of a negative side, so −4 is written as FC FF FF FF and the
    // reader gets −4 back from a signed field. The rejection tests depend on this.
    PutLe32(a, uint32_t(w));
    PutLe32(a, uint32_t(h));
    PutLe16(a, 1);
    PutLe16(a, bpp);
    for (int i = 0; i < 4; ++i) PutLe32(a, 0); // compression, image size, resolutions
    // The colours-used field is independent of `entries`, so a test can declare a count that
    // differs from what follows, such as 0 for a full palette of 256.
    PutLe32(a, used);
    PutLe32(a, 0);
    for (int i = 0; i < entries; ++i) {
        // Each entry has three different neighbouring values, so swapped colour bytes or a palette
        // read one entry off show up. The values wrap in a byte: entry 255 is 255, 0, 1.
        a.append(char(i));     // blue
        a.append(char(i + 1)); // green
        a.append(char(i + 2)); // red
        a.append(char(0x77));  // the fourth byte is never kept
    }
    return a + pixels;
}

QByteArray Pattern(int n, int seed = 0) {
    QByteArray a(n, 0);
    // The factor 31 is odd, so any 256 neighbouring bytes are all different and a shifted copy
    // cannot pass for the right one. The seed moves the start: Pattern(3) is 5, 36, 67 and
    // Pattern(3, 1) is 12, 43, 74.
    for (int i = 0; i < n; ++i) a[i] = char((i * 31 + seed * 7 + 5) & 0xFF);
    return a;
}

// A palette channel filled from a stream with distinct palette and pixel bytes.
void FillPalette(TChannel& ch, int w, int h) {
    // Rows are rounded up to a multiple of four bytes, so width 5 gives (5 + 3) & ~3 = 8. The
    // width is also the seed: equal sizes give identical bytes, which the comparisons with an
    // ancestor need.
    const int rb = (w + 3) & ~3;
    ch.ReadData(Stream40(w, h, 8, 0, 256, Pattern(rb * h, w)));
}

// Counts change notices and keeps what the sender looked like during the latest one. The
// connection holds a pointer to this object, so it must not be moved after Bind. The tests declare
// it after the channel, so it dies first; that works because destroying a channel sends no notice.
struct NoticeCounter {
    int count = 0;
    bool sawAllocated = false;
    TPoint sawSize;
    void Bind(TChannel& ch) {
        QObject::connect(&ch, &TChannel::changed, [this](TChannel* sender) {
            ++count;
            sawAllocated = sender->Allocated();
            sawSize = sender->Size();
        });
    }
};

} // namespace

TEST(Channels, StartEmptyWithTheirPixelWidth) {
    TChannel mask(true), glyph(false);
    TRGBChannel rgb;
    EXPECT_TRUE(mask.IsMask());
    EXPECT_FALSE(glyph.IsMask());
    for (const PixelStore* c :
         {static_cast<const PixelStore*>(&mask), static_cast<const PixelStore*>(&glyph),
          static_cast<const PixelStore*>(&rgb)}) {
        EXPECT_FALSE(c->Allocated());
        EXPECT_EQ(c->Width(), 0);
        EXPECT_EQ(c->Height(), 0);
        EXPECT_EQ(c->BoundsRect(), (Edges{0, 0, 0, 0}));
    }
    EXPECT_EQ(mask.BytesPerPixel(), 1);
    EXPECT_EQ(rgb.BytesPerPixel(), 3);
    EXPECT_EQ(rgb.BitmapHandle(), 0u);
    EXPECT_EQ(rgb.Canvas(), nullptr);
    mask.SetSize(4, 4);
    // In a channel 4 high, y 4 is the valid bottom edge, so the null comes from the missing store
    // and not from the coordinate.
    EXPECT_EQ(mask.PixelAddress(0, 4), nullptr); // no store, no address
}

TEST(Channels, RowsArePaddedToFourBytesAndAddressedBottomUp) {
    struct Case {
        int w, h, rowBytes8, rowBytes24;
    };
    for (Case c : {Case{1, 1, 4, 4}, Case{2, 3, 4, 8}, Case{3, 2, 4, 12}, Case{4, 1, 4, 12},
                   Case{5, 3, 8, 16}, Case{41, 41, 44, 124}, Case{77, 25, 80, 232}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TChannel ch(true);
        TRGBChannel rgb;
        ch.SetSize(c.w, c.h);
        rgb.SetSize(c.w, c.h);
        ch.SetAllocated(true);
        rgb.SetAllocated(true);
        // A row is width × bytes per pixel, rounded up to four. For 41 pixels that is 44 bytes
        // with one byte each, and 123 rounded to 124 with three.
        EXPECT_EQ(ch.RowBytes(), c.rowBytes8);
        EXPECT_EQ(rgb.RowBytes(), c.rowBytes24);
        EXPECT_EQ(ch.DataSize(), c.rowBytes8 * c.h);
        EXPECT_EQ(rgb.DataSize(), c.rowBytes24 * c.h);
        for (PixelStore* p : {static_cast<PixelStore*>(&ch), static_cast<PixelStore*>(&rgb)}) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p->Bits()) % 4, 0u);
            // The bottom edge gives the first byte of the store; the top row is the last row.
            EXPECT_EQ(p->PixelAddress(0, c.h), p->Bits());
            // PixelAddress takes the lower edge of a pixel, so y runs from 1 to the height. Edge 1
            // is the top row and lies height − 1 rows into the store.
            EXPECT_EQ(p->PixelAddress(0, 1), p->Bits() + (c.h - 1) * p->RowBytes());
            EXPECT_EQ(p->PixelAddress(c.w - 1, c.h), p->Bits() + (c.w - 1) * p->BytesPerPixel());
            // A fresh store is zero throughout, the fill bytes at the row ends included. Shortened
            // streams and whole-store comparisons rely on that.
            for (int i = 0; i < p->DataSize(); ++i) ASSERT_EQ(p->Bits()[i], 0) << i;
        }
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(ch.Palette()[i], 0);
    }
}

TEST(Channels, SetSizeKeepsPixelsOnlyForTheSameSize) {
    TChannel ch(false);
    ch.SetSize(6, 4);
    EXPECT_FALSE(ch.Allocated()); // a size alone allocates nothing
    ch.SetAllocated(true);
    std::memset(ch.Bits(), 9, size_t(ch.DataSize()));
    ch.Palette()[5] = 3;
    ch.SetSize(6, 4);
    // Setting the size it already has must be a no-op: the last byte of the store and a palette
    // byte both keep their marks.
    EXPECT_EQ(ch.Bits()[ch.DataSize() - 1], 9);
    EXPECT_EQ(ch.Palette()[5], 3);
    ch.SetSize(7, 4);
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(ch.Width(), 7);
    // Widths 6 and 7 both pad to 8-byte rows, so the store has 32 bytes before and after. It is
    // cleared all the same: the size decides, not the byte count.
    for (int i = 0; i < ch.DataSize(); ++i) ASSERT_EQ(ch.Bits()[i], 0);
    EXPECT_EQ(ch.Palette()[5], 0);
    ch.SetAllocated(false);
    ch.SetSize(3, 3);
    EXPECT_FALSE(ch.Allocated());
    EXPECT_EQ(ch.Size(), (TPoint{3, 3}));
}

TEST(Channels, FailedAllocationLeavesTheChannelEmpty) {
    struct Case {
        bool rgb;
        int w, h;
        const char* message;
    };
    for (Case c :
         {Case{true, 0, 5, SUnableToCreateDIB}, Case{true, 5, 0, SUnableToCreateDIB},
          Case{true, -3, 5, SUnableToCreateDIB}, Case{true, 40000, 40000, SUnableToCreateDIB},
          Case{false, -1, 4, SUnableToAllocChannel}, Case{false, 4, -1, SUnableToAllocChannel},
          Case{false, 70000, 70000, SUnableToAllocChannel}}) {
        SCOPED_TRACE(testing::Message() << c.rgb << " " << c.w << "x" << c.h);
        std::unique_ptr<PixelStore> ch;
        if (c.rgb)
            ch = std::make_unique<TRGBChannel>();
        else
            ch = std::make_unique<TChannel>(true);
        // SetSize takes any numbers without complaint; the error comes only when the store is
        // asked for.
        ch->SetSize(c.w, c.h);
        try {
            ch->SetAllocated(true);
            // FAIL returns from the test at once, so a case that wrongly succeeds also ends the
            // cases after it.
            FAIL() << "no error";
        } catch (const EChannelError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        // After the error the channel must be plainly empty, with no half-made store behind it.
        EXPECT_FALSE(ch->Allocated());
    }
    // A channel of no pixels is a valid, allocated picture of nothing.
    TChannel empty(true);
    // One-byte channels accept a zero side, while the RGB buffer above refuses one with an error.
    empty.SetSize(0, 7);
    empty.SetAllocated(true);
    EXPECT_TRUE(empty.Allocated());
    EXPECT_EQ(empty.DataSize(), 0);
}

TEST(Channels, ChangeNoticesFollowFillingAndFreeing) {
    TChannel ch(false);
    NoticeCounter n;
    n.Bind(ch);
    ch.SetSize(4, 4);
    ch.SetAllocated(true);
    EXPECT_EQ(n.count, 0); // allocating alone is silent
    ch.SetSize(5, 5);      // frees (notice, old size still visible), allocates
    // Resizing an allocated channel gives a single notice, sent before the old store is gone. A
    // listener that reads the channel there still sees the 4 × 4 picture, not the new one.
    EXPECT_EQ(n.count, 1);
    EXPECT_TRUE(n.sawAllocated);
    EXPECT_EQ(n.sawSize, (TPoint{4, 4}));

    n.count = 0;
    FillPalette(ch, 3, 2); // free + filled
    // The first notice is the release of the 5 × 5 picture and the second comes once the new one
    // is complete, so the last state seen is 3 × 2 and allocated.
    EXPECT_EQ(n.count, 2);
    EXPECT_TRUE(n.sawAllocated);
    EXPECT_EQ(n.sawSize, (TPoint{3, 2}));

    n.count = 0;
    // Four zero bytes are the stream of an empty channel, so this read frees the picture and fills
    // nothing.
    ch.ReadData(QByteArray(4, 0)); // only the free
    EXPECT_EQ(n.count, 1);
    EXPECT_FALSE(ch.Allocated());
    ch.ReadData(QByteArray(4, 0)); // already empty: nothing at all
    EXPECT_EQ(n.count, 1);

    TChannel src(false);
    FillPalette(src, 2, 2);
    n.count = 0;
    ch.Assign(&src); // empty before, so only the filled notice
    EXPECT_EQ(n.count, 1);
    ch.Assign(nullptr); // the free
    EXPECT_EQ(n.count, 2);

    // Destroying a channel does not call back into its (dying) owner.
    auto owned = std::make_unique<TChannel>(true);
    int calls = 0;
    owned->SetSize(2, 2);
    owned->SetAllocated(true);
    QObject::connect(owned.get(), &TChannel::changed, [&calls] { ++calls; });
    // The channel is still allocated here, so its destructor has a store to free; that release
    // must stay silent, unlike SetSize or Assign.
    owned.reset();
    EXPECT_EQ(calls, 0);
}

TEST(Channels, AssignCopiesPixelsAndPaletteButNotTheKind) {
    TChannel glyph(false), mask(true);
    FillPalette(glyph, 5, 3);
    mask.Assign(&glyph);
    ASSERT_TRUE(mask.Allocated());
    // Assign copies the palette even into a mask, whereas reading a stream into a mask leaves the
    // palette zero. Only the kind stays with the target.
    EXPECT_TRUE(mask.IsMask());
    EXPECT_EQ(mask.Size(), (TPoint{5, 3}));
    EXPECT_EQ(std::memcmp(mask.Bits(), glyph.Bits(), size_t(glyph.DataSize())), 0);
    EXPECT_EQ(std::memcmp(mask.Palette(), glyph.Palette(), 1024), 0);

    // Assigning itself keeps the picture.
    mask.Assign(&mask);
    ASSERT_TRUE(mask.Allocated());
    EXPECT_EQ(std::memcmp(mask.Bits(), glyph.Bits(), size_t(glyph.DataSize())), 0);

    TRGBChannel rgb;
    rgb.SetSize(5, 3);
    rgb.SetAllocated(true);
    TChannel unallocated(false);
    // A null source, one of another channel type and an empty one are treated alike: the target
    // ends up empty and nothing is thrown.
    for (const PixelStore* source :
         {static_cast<const PixelStore*>(nullptr), static_cast<const PixelStore*>(&rgb),
          static_cast<const PixelStore*>(&unallocated)}) {
        TChannel target(false);
        FillPalette(target, 2, 2);
        EXPECT_NO_THROW(target.Assign(source));
        EXPECT_FALSE(target.Allocated());
    }
}

// --- the "Data" stream -----------------------------------------------------------------------

TEST(ChannelStream, EmptyChannelIsOneZeroWord) {
    TChannel ch(false);
    EXPECT_EQ(ch.WriteData(), QByteArray(4, 0));
    FillPalette(ch, 2, 2);
    NoticeCounter n;
    n.Bind(ch);
    ch.ReadData(QByteArray(4, 0));
    EXPECT_FALSE(ch.Allocated());
    EXPECT_EQ(ch.WriteData(), QByteArray(4, 0));
}

TEST(ChannelStream, WrittenSizesAndHeaderBytes) {
    struct Case {
        int w, h, bytes;
    };
    for (Case c : {Case{41, 41, 2868}, Case{18, 18, 1424}, Case{77, 25, 3064}, Case{110, 41, 5656},
                   Case{1, 1, 1068}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TChannel ch(false);
        ch.SetSize(c.w, c.h);
        ch.SetAllocated(true);
        const QByteArray out = ch.WriteData();
        // The size is 40 header bytes, 1024 palette bytes and the padded rows. For 41 × 41 that is
        // 1064 + 44 × 41 = 2868, and for 1 × 1 it is 1064 + 4 = 1068.
        ASSERT_EQ(out.size(), c.bytes);
        QByteArray head;
        PutLe32(head, 40);
        PutLe32(head, uint32_t(c.w));
        PutLe32(head, uint32_t(c.h));
        PutLe16(head, 0); // planes: 0, not 1
        PutLe16(head, 8);
        for (int i = 0; i < 4; ++i) PutLe32(head, 0);
        // The writer states 256 colours outright, so the header differs from one that leaves the
        // field at 0, although both announce a full palette.
        PutLe32(head, 256);
        PutLe32(head, 0);
        EXPECT_EQ(out.left(40), head);
    }
}

TEST(ChannelStream, PaletteImageRoundTripKeepsFillBytes) {
    // 41 × 41 rows of 44 bytes: the three fill bytes of each row carry data here.
    const QByteArray pixels = Pattern(44 * 41, 3);
    const QByteArray in = Stream40(41, 41, 8, 256, 256, pixels);
    TChannel ch(false);
    ch.ReadData(in);
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(ch.Size(), (TPoint{41, 41}));
    EXPECT_EQ(ch.Bits()[41], uint8_t(pixels[41])); // a fill byte of the bottom row
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ch.Palette()[i * 4 + 0], uint8_t(i));
        EXPECT_EQ(ch.Palette()[i * 4 + 1], uint8_t(i + 1));
        EXPECT_EQ(ch.Palette()[i * 4 + 2], uint8_t(i + 2));
        EXPECT_EQ(ch.Palette()[i * 4 + 3], 0); // stored 0x77 is dropped
    }
    const QByteArray out = ch.WriteData();
    ASSERT_EQ(out.size(), 2868);
    // Only the part from 1064 on is compared with the input. The header and palette differ on
    // purpose: planes 1 is written as 0 and the fourth palette bytes are cleared.
    EXPECT_EQ(out.mid(1064), pixels);
    TChannel again(false);
    again.ReadData(out);
    // One pass through the channel brings a stream into the written form; from then on reading and
    // writing repeat it byte for byte.
    EXPECT_EQ(again.WriteData(), out);
    // Through a QIODevice as well.
    QBuffer dev;
    dev.open(QIODevice::ReadWrite);
    again.WriteData(dev);
    // The device is at its end after the write, and ReadData starts at the current position, so it
    // has to be rewound.
    dev.seek(0);
    TChannel third(false);
    third.ReadData(dev);
    EXPECT_EQ(third.WriteData(), out);
}

TEST(ChannelStream, MaskKeepsPixelsAndIgnoresTheStoredPalette) {
    TChannel glyph(false);
    FillPalette(glyph, 41, 41);
    const QByteArray written = glyph.WriteData();
    TChannel mask(true);
    mask.ReadData(written);
    ASSERT_TRUE(mask.Allocated());
    EXPECT_EQ(std::memcmp(mask.Bits(), glyph.Bits(), size_t(glyph.DataSize())), 0);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(mask.Palette()[i], 0);
    const QByteArray back = mask.WriteData();
    // A mask still writes a full palette block, all zero, so its pixels begin at 1064 just like
    // those of a glyph.
    EXPECT_EQ(back.mid(40, 1024), QByteArray(1024, 0));
    EXPECT_EQ(back.mid(1064), written.mid(1064));
    // The same for the 12-byte header.
    QByteArray core;
    PutLe32(core, 12);
    PutLe16(core, 3);
    PutLe16(core, 2);
    PutLe16(core, 1);
    PutLe16(core, 8);
    // The 12-byte header is followed by 256 entries of three bytes, 768 in all. They are filled
    // with 0x55, so a palette taken over by the mask, or one not skipped to its end, would show.
    // The 3 × 2 picture needs 2 rows of 4 bytes.
    core += QByteArray(768, char(0x55)) + Pattern(8);
    mask.ReadData(core);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(mask.Palette()[i], 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mask.Bits()), 8), Pattern(8));
}

TEST(ChannelStream, ColoursUsedDecidesThePaletteLength) {
    struct Case {
        uint32_t used;
        int entries;
    };
    // Zero stands for the full 256. For 16 the palette takes 64 bytes, and the entries from 16 on
    // stay zero in the channel.
    for (Case c : {Case{0, 256}, Case{16, 16}, Case{1, 1}, Case{256, 256}}) {
        SCOPED_TRACE(c.used);
        const QByteArray pixels = Pattern(4 * 2, 1);
        TChannel ch(false);
        ch.ReadData(Stream40(3, 2, 8, c.used, c.entries, pixels));
        ASSERT_TRUE(ch.Allocated());
        for (int i = 0; i < 256; ++i) {
            const bool stored = i < c.entries;
            ASSERT_EQ(ch.Palette()[i * 4 + 0], stored ? uint8_t(i) : 0) << i;
            ASSERT_EQ(ch.Palette()[i * 4 + 2], stored ? uint8_t(i + 2) : 0) << i;
            ASSERT_EQ(ch.Palette()[i * 4 + 3], 0);
        }
        // The pixel rows start right after the stored entries.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ch.Bits()), ch.DataSize()), pixels);
    }
}

TEST(ChannelStream, CoreHeaderReads768PaletteBytes) {
    QByteArray a;
    PutLe32(a, 12);
    PutLe16(a, 5); // width
    PutLe16(a, 2); // height
    PutLe16(a, 7); // planes, ignored
    PutLe16(a, 8);
    for (int i = 0; i < 256; ++i) {
        a.append(char(i));
        a.append(char(255 - i));
        // The three bytes of an entry follow different rules, so an exchange of colours is
        // noticed. Each three-byte entry must land in a four-byte slot whose last byte is zero.
        a.append(char(i ^ 0x3C));
    }
    const QByteArray pixels = Pattern(8 * 2, 2);
    a += pixels;
    TChannel ch(false);
    ch.ReadData(a);
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(ch.Size(), (TPoint{5, 2}));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(ch.Palette()[i * 4 + 0], uint8_t(i));
        ASSERT_EQ(ch.Palette()[i * 4 + 1], uint8_t(255 - i));
        ASSERT_EQ(ch.Palette()[i * 4 + 2], uint8_t(i ^ 0x3C));
        ASSERT_EQ(ch.Palette()[i * 4 + 3], 0);
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ch.Bits()), 16), pixels);
}

TEST(ChannelStream, EarlyEndLeavesTheRestZero) {
    // Palette cut after 10 entries, no pixels at all.
    QByteArray cut = Stream40(6, 3, 8, 0, 256, {}).left(40 + 10 * 4 + 2);
    TChannel ch(false);
    ch.ReadData(cut);
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(ch.Palette()[9 * 4 + 2], 11);
    EXPECT_EQ(ch.Palette()[10 * 4 + 0], 10); // two bytes of entry 10 arrived
    EXPECT_EQ(ch.Palette()[10 * 4 + 1], 11);
    EXPECT_EQ(ch.Palette()[10 * 4 + 2], 0);
    for (int i = 11 * 4; i < 1024; ++i) ASSERT_EQ(ch.Palette()[i], 0);
    for (int i = 0; i < ch.DataSize(); ++i) ASSERT_EQ(ch.Bits()[i], 0);

    // Pixels cut half-way.
    const QByteArray pixels = Pattern(8 * 3, 4);
    // A 6 × 3 picture has rows of 8 bytes, 24 in all. The 13 that arrive fill the bottom row and 5
    // bytes of the next.
    ch.ReadData(Stream40(6, 3, 8, 0, 256, pixels.left(13)));
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ch.Bits()), 13), pixels.left(13));
    for (int i = 13; i < ch.DataSize(); ++i) ASSERT_EQ(ch.Bits()[i], 0);
}

TEST(ChannelStream, RejectedHeaders) {
    auto headerOnly = [](uint32_t size) {
        QByteArray a;
        PutLe32(a, size);
        // The stream is as long as its size word claims, then 2000 more bytes, so it is refused
        // for the header size and not for being short. For 0xFFFFFFFF the cast gives −5, which
        // QByteArray treats as empty, so nothing huge is built.
        return a + QByteArray(int(size > 4 ? size - 4 : 0), 0) + QByteArray(2000, 1);
    };
    QByteArray core24;
    PutLe32(core24, 12);
    PutLe16(core24, 4);
    PutLe16(core24, 4);
    PutLe16(core24, 1);
    PutLe16(core24, 24);
    QByteArray coreHuge;
    PutLe32(coreHuge, 12);
    PutLe16(coreHuge, 65535);
    PutLe16(coreHuge, 65535);
    PutLe16(coreHuge, 1);
    PutLe16(coreHuge, 8);
    QByteArray core24Huge = coreHuge;
    // Byte 10 is the low byte of the bit depth: 4 for the size word and 2 each for width, height
    // and planes come before it.
    core24Huge[10] = 24;
    struct Case {
        const char* name;
        QByteArray stream;
        const char* message;
        // The rows below show the order of the checks. A wrong depth is reported ahead of a bad
        // size, and a colour count of 257 is found only after the size was applied. The truncated
        // header reads as zeros, so its size is 0 × 0 and its depth 0, hence the depth message.
        TPoint sizeAfter; // the header's size is applied only once it is acceptable
    };
    const TPoint kept{9, 9};
    const Case cases[] = {
        {"header 108", headerOnly(108), SInvalidStreamFormat, kept},
        {"header 1", headerOnly(1), SInvalidStreamFormat, kept},
        {"header 0xFFFFFFFF", headerOnly(0xFFFFFFFF), SInvalidStreamFormat, kept},
        {"24-bit", Stream40(4, 4, 24, 0, 0, QByteArray(64, 0)), SOnly256Colors, {4, 4}},
        {"24-bit core", core24, SOnly256Colors, {4, 4}},
        {"1-bit", Stream40(4, 4, 1, 2, 2, QByteArray(16, 0)), SOnly256Colors, {4, 4}},
        {"truncated header", headerOnly(40).left(10), SOnly256Colors, {0, 0}},
        {"colours used 257", Stream40(4, 4, 8, 257, 257, {}), SInvalidStreamFormat, {4, 4}},
        {"colours used 2^31", Stream40(4, 4, 8, 0x80000000u, 0, {}), SInvalidStreamFormat, {4, 4}},
        {"negative width", Stream40(-4, 4, 8, 0, 256, {}), SInvalidStreamFormat, kept},
        {"negative height (top-down)", Stream40(4, -4, 8, 0, 256, {}), SInvalidStreamFormat, kept},
        {"product overflows", Stream40(0x7FFFFFFF, 0x7FFFFFFF, 8, 0, 256, {}), SInvalidStreamFormat,
         kept},
        {"core 65535 x 65535", coreHuge, SInvalidStreamFormat, kept},
        {"over the store cap", Stream40(4096, 4097, 8, 0, 256, {}), SInvalidStreamFormat, kept},
        // A picture of another depth is refused as such, whatever its size; a size that could
        // never be allocated is not applied.
        {"24-bit over the store cap", Stream40(5000, 5000, 24, 0, 0, {}), SOnly256Colors, kept},
        {"24-bit top-down", Stream40(4, -4, 24, 0, 0, {}), SOnly256Colors, kept},
        {"24-bit core 65535 x 65535", core24Huge, SOnly256Colors, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChannel ch(false);
        ch.SetSize(9, 9);
        // Starting with an allocated 9 × 9 picture lets each case show two things: the old picture
        // is gone after any refusal, and 9 × 9 survives only where the header's size was not
        // applied.
        ch.SetAllocated(true);
        try {
            ch.ReadData(c.stream);
            ADD_FAILURE() << "no error";
        } catch (const EChannelError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        EXPECT_FALSE(ch.Allocated());
        EXPECT_EQ(ch.Size(), c.sizeAfter);
    }
}

TEST(ChannelStream, WideOrTallPicturesWithinTheStoreCapRead) {
    // Only the size of the store is capped: a side may take any value its field holds, the
    // core header's unsigned 16-bit fields up to 65535.
    auto core = [](uint16_t w, uint16_t h) {
        QByteArray a;
        PutLe32(a, 12);
        PutLe16(a, w);
        PutLe16(a, h);
        PutLe16(a, 1);
        PutLe16(a, 8);
        return a + QByteArray(768, 0);
    };
    struct Case {
        const char* name;
        QByteArray head; // everything before the pixel rows
        int w, h;
    };
    const Case cases[] = {
        {"core 65535 x 1", core(65535, 1), 65535, 1},
        {"core 40000 x 3", core(40000, 3), 40000, 3},
        {"core 1 x 65535", core(1, 65535), 1, 65535},
        {"40-byte 100000 x 2", Stream40(100000, 2, 8, 0, 256, {}), 100000, 2},
        {"40-byte 3 x 200000", Stream40(3, 200000, 8, 0, 256, {}), 3, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width 65535 pads to 65536 bytes a row, while width 1 still takes 4, so 1 × 65535 needs
        // 262140 bytes.
        const int rb = (c.w + 3) & ~3;
        const QByteArray pixels = Pattern(rb * c.h, 5);
        TChannel ch(true);
        try {
            ch.ReadData(c.head + pixels);
        } catch (const EChannelError& e) {
            ADD_FAILURE() << e.what();
            // A refused case is reported and the remaining ones still run, because an empty
            // channel has nothing to compare.
            continue;
        }
        ASSERT_TRUE(ch.Allocated());
        EXPECT_EQ(ch.Size(), (TPoint{c.w, c.h}));
        ASSERT_EQ(ch.DataSize(), pixels.size());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ch.Bits()), ch.DataSize()), pixels);
        // The writer uses the 40-byte header whatever was read, so the rows start at 1064 for the
        // core pictures too.
        EXPECT_EQ(ch.WriteData().mid(1064), pixels);
    }
}

TEST(ChannelStream, LargestAcceptedStore) {
    // 4096 × 4096 is exactly the cap; the stream's pixels are absent and read as zero.
    TChannel ch(true);
    ch.ReadData(Stream40(4096, 4096, 8, 0, 256, {}));
    ASSERT_TRUE(ch.Allocated());
    EXPECT_EQ(ch.DataSize(), 4096 * 4096);
    ch.ReadData(Stream40(32768, 2, 8, 0, 256, {}));
    EXPECT_TRUE(ch.Allocated());
}

// --- the write test and the form side ---------------------------------------------------------

TEST(ChannelStream, HasDataAgainstAnAncestor) {
    // Two pictures from this helper with the same kind and size are identical byte for byte, so
    // each difference checked below is one the test makes itself.
    auto make = [](bool isMask, int w, int h) {
        auto c = std::make_unique<TChannel>(isMask);
        FillPalette(*c, w, h);
        return c;
    };
    auto base = make(false, 4, 3);
    TChannel emptyGlyph(false), emptyMask(true);
    TRGBChannel rgb;

    EXPECT_TRUE(base->HasData(nullptr));
    EXPECT_FALSE(emptyGlyph.HasData(nullptr));
    // Without an ancestor that can be compared, the answer is simply whether the channel holds a
    // picture.
    EXPECT_TRUE(base->HasData(&rgb)); // not a TChannel: as if there were no ancestor
    EXPECT_FALSE(emptyGlyph.HasData(&rgb));

    auto same = make(false, 4, 3);
    EXPECT_FALSE(same->HasData(base.get()));
    EXPECT_FALSE(emptyGlyph.HasData(&emptyGlyph));
    EXPECT_TRUE(emptyGlyph.HasData(&emptyMask)); // kinds differ
    // An empty channel must be written when its ancestor has a picture; otherwise a reader would
    // keep the inherited one.
    EXPECT_TRUE(emptyGlyph.HasData(base.get()));
    EXPECT_TRUE(base->HasData(&emptyGlyph));
    EXPECT_TRUE(make(false, 3, 4)->HasData(base.get()));
    EXPECT_TRUE(make(true, 4, 3)->HasData(base.get()));

    auto pixel = make(false, 4, 3);
    pixel->Bits()[pixel->DataSize() - 1] ^= 1; // a fill byte counts too
    EXPECT_TRUE(pixel->HasData(base.get()));

    auto palette = make(false, 4, 3);
    // This is the fourth byte of the last entry, which no stream can set. The comparison covers
    // all 1024 palette bytes, so it counts as a difference.
    palette->Palette()[1023] = 1;
    EXPECT_TRUE(palette->HasData(base.get()));

    // Masks compare their pixels only.
    auto maskA = make(true, 4, 3), maskB = make(true, 4, 3);
    // A mask's palette is never read back from a stream, so a difference there gives no reason to
    // write.
    maskB->Palette()[0] = 1;
    EXPECT_FALSE(maskB->HasData(maskA.get()));
    maskB->Bits()[0] ^= 1;
    EXPECT_TRUE(maskB->HasData(maskA.get()));
}

namespace {

// A minimal form writer and reader: one byte-stream property at a time.
class RecordingFiler : public TFiler {
public:
    const PixelStore* ancestor = nullptr;
    QString name;
    bool hasData = false;
    // These functions refer to the channel they were made from, so that channel has to outlive any
    // call through them.
    std::function<void(QIODevice&)> read, write;

    const PixelStore* Ancestor() const override { return ancestor; }
    void DefineBinaryProperty(const QString& Name, const std::function<void(QIODevice&)>& R,
                              const std::function<void(QIODevice&)>& W, bool HasData) override {
        // One call overwrites what the previous one left, so a filer here serves a single
        // property. HasData was already worked out against ancestor, which therefore has to be set
        // before the properties are defined.
        name = Name;
        read = R;
        write = W;
        hasData = HasData;
    }
};

} // namespace

TEST(ChannelStream, DefinesTheDataProperty) {
    TChannel glyph(false);
    FillPalette(glyph, 7, 5);
    RecordingFiler writer;
    DefineChannelProperties(glyph, writer);
    EXPECT_EQ(writer.name, QStringLiteral("Data"));
    EXPECT_TRUE(writer.hasData);
    QBuffer dev;
    dev.open(QIODevice::ReadWrite);
    writer.write(dev);
    EXPECT_EQ(dev.data(), glyph.WriteData());

    TChannel loaded(false);
    RecordingFiler reader;
    DefineChannelProperties(loaded, reader);
    // The same buffer carries the stream from the writer to the reader, so it is rewound before
    // the second channel reads it.
    dev.seek(0);
    reader.read(dev);
    EXPECT_EQ(loaded.WriteData(), glyph.WriteData());

    RecordingFiler inherited;
    inherited.ancestor = &glyph;
    DefineChannelProperties(loaded, inherited);
    // The loaded channel now equals its ancestor, so the property can be left out of an inherited
    // form.
    EXPECT_FALSE(inherited.hasData);
}

// --- the RGB buffer and its canvas ------------------------------------------------------------

namespace {

// The bytes blue, green, red of image pixel (x, y), y counted from the top.
std::array<int, 3> At(const TRGBChannel& ch, int x, int y) {
    // PixelAddress wants the lower edge, so image row 0 becomes edge 1, which is the last row of
    // the store.
    const uint8_t* p = ch.PixelAddress(x, y + 1);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(RGBChannel, HandleCanvasAndViewFollowTheStore) {
    TRGBChannel ch;
    ch.SetSize(7, 5);
    ch.SetAllocated(true);
    const uintptr_t first = ch.BitmapHandle();
    EXPECT_NE(first, 0u);
    ASSERT_NE(ch.Canvas(), nullptr);
    EXPECT_TRUE(ch.Canvas()->isActive());
    ASSERT_NE(ch.Image(), nullptr);
    // The image is a view on the same memory, not a copy. Its row 0 is the first row of the store
    // and therefore the bottom of the picture.
    EXPECT_EQ(ch.Image()->constBits(), ch.Bits());
    EXPECT_EQ(ch.Image()->bytesPerLine(), ch.RowBytes()); // positive: an upside-down view
    EXPECT_EQ(ch.Image()->format(), QImage::Format_BGR888);
    // The canvas maps (x, y) to (x, 5 − y), so callers draw with y downwards while the pixels land
    // bottom-up.
    EXPECT_EQ(ch.Canvas()->BaseTransform(), QTransform(1, 0, 0, -1, 0, 5));

    ch.SetSize(7, 5);
    EXPECT_EQ(ch.BitmapHandle(), first); // same size: the same buffer
    ch.SetSize(8, 5);
    EXPECT_NE(ch.BitmapHandle(), 0u);
    // The handle identifies the buffer, so anyone who kept the old number can tell that the store
    // was replaced.
    EXPECT_NE(ch.BitmapHandle(), first); // recreated
    ch.SetAllocated(false);
    EXPECT_EQ(ch.BitmapHandle(), 0u);
    EXPECT_EQ(ch.Canvas(), nullptr);
    EXPECT_EQ(ch.Image(), nullptr);
}

TEST(RGBChannel, CanvasDrawingLandsUpright) {
    TRGBChannel ch;
    ch.SetSize(10, 6);
    ch.SetAllocated(true);
    TRGBCanvas& c = *ch.Canvas();
    c.fillRect(QRect(1, 0, 3, 2), QColor(255, 0, 0)); // top-left block, red
    c.save();
    // The last row is reached through a translation, which must act on top of the canvas's own
    // flip and not replace it; restore then has to bring that flip back for the drawing that
    // follows.
    c.translate(0, 5);
    c.fillRect(QRect(7, 0, 2, 1), QColor(0, 0, 255)); // bottom row, blue
    c.restore();
    // A picture whose top row is green and bottom row white.
    QImage pic(2, 2, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(0, 255, 0));
    pic.setPixel(1, 0, qRgb(0, 255, 0));
    pic.setPixel(0, 1, qRgb(255, 255, 255));
    pic.setPixel(1, 1, qRgb(255, 255, 255));
    // An image is the case where a flip shows: its green row has to land in row 2 and its white
    // row in row 3.
    c.drawImage(QPoint(5, 2), pic);
    // Half-pixel-offset 1-pixel stroke lands in its own row.
    c.setPen(QColor(0, 128, 0));
    c.drawLine(QPointF(0.5, 4.5), QPointF(3.5, 4.5));

    using P = std::array<int, 3>;
    EXPECT_EQ(At(ch, 1, 0), (P{0, 0, 255}));
    EXPECT_EQ(At(ch, 3, 1), (P{0, 0, 255}));
    EXPECT_EQ(At(ch, 1, 2), (P{0, 0, 0}));
    EXPECT_EQ(At(ch, 0, 0), (P{0, 0, 0}));
    EXPECT_EQ(At(ch, 7, 5), (P{255, 0, 0}));
    EXPECT_EQ(At(ch, 8, 5), (P{255, 0, 0}));
    // The pixel above the blue bar stays black, so the translated fill is exactly one row high.
    EXPECT_EQ(At(ch, 7, 4), (P{0, 0, 0}));
    EXPECT_EQ(At(ch, 5, 2), (P{0, 255, 0}));
    EXPECT_EQ(At(ch, 6, 3), (P{255, 255, 255}));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(ch, x, 4), (P{0, 128, 0})) << x;
    EXPECT_EQ(At(ch, 0, 3), (P{0, 0, 0}));
    // The top image row is the last row of the store.
    EXPECT_EQ(ch.Bits()[5 * ch.RowBytes() + 3 + 2], 255);
}

TEST(RGBChannel, BitBltCopiesUprightToAnyPainter) {
    TRGBChannel ch;
    ch.SetSize(6, 4);
    ch.SetAllocated(true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t* p = ch.PixelAddress(x, y + 1);
            // Each pixel carries its own place: blue is x × 40 and green y × 60, at most 200 and
            // 180, so a copied pixel tells where it came from.
            p[0] = uint8_t(x * 40); // blue
            p[1] = uint8_t(y * 60); // green
            p[2] = 7;               // red
        }
    QImage screen(20, 10, QImage::Format_RGB32);
    screen.fill(qRgb(1, 2, 3));
    {
        QPainter p(&screen);
        ch.BitBlt(p, 10, 3, Edges{1, 1, 4, 3});  // 3 × 2 area from (1, 1)
        // Clipping away 2 columns and 1 row moves the target by the same amount, so buffer pixel
        // (0, 0) lands at (2, 1) and keeps its place within the requested area.
        ch.BitBlt(p, 0, 0, Edges{-2, -1, 2, 2}); // clipped to the buffer: (0, 0, 2, 2) at (2, 1)
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(screen.pixel(10 + x, 3 + y), qRgb(7, (1 + y) * 60, (1 + x) * 40))
                << x << "," << y;
    // The right and bottom edges are exclusive: the area from 1 to 4 is 3 pixels wide, so column
    // 13 and row 5 of the screen keep the fill colour.
    EXPECT_EQ(screen.pixel(13, 3), qRgb(1, 2, 3));
    EXPECT_EQ(screen.pixel(10, 5), qRgb(1, 2, 3));
    EXPECT_EQ(screen.pixel(2, 1), qRgb(7, 0, 0));
    EXPECT_EQ(screen.pixel(3, 2), qRgb(7, 60, 40));
    EXPECT_EQ(screen.pixel(1, 1), qRgb(1, 2, 3));

    // A translated painter (a child's paint event), after a larger copy grew the scratch.
    {
        QImage big(40, 20, QImage::Format_RGB32);
        QPainter p(&big);
        ch.BitBlt(p, 0, 0, ch.BoundsRect());
        p.translate(5, 2);
        // After the larger copy the scratch is bigger than this 1 × 1 area, so leftovers from it
        // must not be drawn. The translation puts the pixel at (20 + 5, 10 + 2).
        ch.BitBlt(p, 20, 10, Edges{5, 3, 6, 4}); // the bottom-right pixel
        p.end();
        // Buffer pixel (5, 3) has green 180 and blue 200. It is expected twice: here from the
        // translated copy, and at (5, 3) from the whole copy made before the translation.
        EXPECT_EQ(big.pixel(25, 12), qRgb(7, 180, 200));
        EXPECT_EQ(big.pixel(5, 3), qRgb(7, 180, 200));
    }

    // Into another buffer's canvas: both flips cancel out.
    TRGBChannel other;
    other.SetSize(6, 4);
    other.SetAllocated(true);
    ch.BitBlt(*other.Canvas(), 0, 0, ch.BoundsRect());
    // The comparison includes the 2 fill bytes of each 20-byte row. They are zero in both buffers
    // since allocation, and drawing leaves them alone.
    EXPECT_EQ(std::memcmp(other.Bits(), ch.Bits(), size_t(ch.DataSize())), 0);
}
