/*
 * Checks how TWavReader opens and reads WAV files that are built in memory. A test puts bytes
 * together with the wavtest builders and hands them to Opened, which opens the reader on a buffer
 * over them and keeps the error text. An empty error means the file was accepted; the test then
 * compares frame count, warning and mono samples with what it put in. The cases run from plain
 * mono and stereo through unusual chunk layouts to cut, refused and truncated files.
 */
#include "app/WavFile.h"

#include "tests/common/WavBuilder.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using namespace wavtest;

// The order of the members matters: buffer points at bytes and the reader is opened on buffer, so
// they are built in that order and destroyed in reverse.
struct Opened {
    QByteArray bytes;
    QBuffer buffer;
    TWavReader reader;
    QString error;
    explicit Opened(const QByteArray& b) : bytes(b), buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
        // The name goes into the messages: the 48 kHz case below expects sox 'song.wav' in its
        // error.
        error = reader.Open(&buffer, QStringLiteral("song.wav"));
    }
    std::vector<int16_t> All() {
        std::vector<int16_t> out;
        // Seven does not divide kRamp's 11 samples, so reading them takes more than one call and
        // ends in a short one. This also tests that the reader keeps its place between calls.
        int16_t chunk[7];
        while (int n = reader.ReadMono(chunk, 7)) out.insert(out.end(), chunk, chunk + n);
        return out;
    }
};

// Eleven samples, 22 bytes, with both limits of int16_t and small values of either sign, so a
// mistake in sign or byte order shows.
const std::vector<int16_t> kRamp = {0, 1, -1, 300, -300, 32767, -32768, 12345, -2, 7, 8};

TEST(WavReader, MonoSamplesAsStored) {
    Opened w(Wav(kRamp));
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    EXPECT_EQ(w.reader.Channels(), 1);
    EXPECT_EQ(w.reader.Frames(), 11);
    EXPECT_EQ(w.All(), kRamp);
    EXPECT_TRUE(w.reader.Warning().isEmpty());
}

TEST(WavReader, StereoMixTruncatesTowardZero) {
    // Left and right alternate. The pair -3, 0 has the mean -1.5 and must give -1, not -2; 5, 6
    // gives 5. The pair 32767, 32767 adds up to 65534, which needs a sum wider than 16 bits.
    const std::vector<int16_t> lr = {-3,     0,     3,   0,    32767, 32767, -32768, -32768,
                                     -32768, 32767, 100, -101, -1,    0,     5,      6};
    Opened w(Wav(lr, 2));
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    EXPECT_EQ(w.reader.Frames(), 8);
    const std::vector<int16_t> mono = {-1, 1, 32767, -32768, 0, 0, 0, 5};
    EXPECT_EQ(w.All(), mono);
}

TEST(WavReader, ChunkLayoutsThatOccurInTheWild) {
    const QByteArray data = Chunk("data", Samples(kRamp));
    const QByteArray fmt = FormatChunk({});
    Format ext;
    ext.tag = 0xFFFE;
    // 8 + 2 + 14 bytes follow the 16 standard ones, which makes a format chunk of 40 bytes.
    ext.extra = QByteArray::fromHex("1600100004000000") + QByteArray::fromHex("0100") +
                QByteArray(14, '\0');
    // The layouts differ, but each holds the same samples, so one expectation serves them all. The
    // unpadded case puts the data chunk at an odd offset, right after the three bytes of junk.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"extra chunks", Riff(Chunk("LIST", "INFOxyz!") + fmt + Chunk("fact", "1234") + data)},
        {"odd chunk, padded", Riff(fmt + Chunk("junk", "abc") + data)},
        {"odd chunk, unpadded", Riff(fmt + Chunk("junk", "abc", false) + data)},
        {"data before format", Riff(data + fmt)},
        {"extensible PCM", Riff(FormatChunk(ext) + data)},
        {"long format chunk", Riff(FormatChunk([] {
                                       Format f;
                                       f.extra = QByteArray(2, '\0');
                                       return f;
                                   }()) +
                                   data)},
        {"wrong RIFF size",
         [&] {
             // The size field is the four bytes from offset 4, lowest byte first. It now says 5,
             // far less than the file holds, and the samples must still come out whole.
             QByteArray b = Riff(fmt + data);
             b[4] = '\x05';
             b[5] = b[6] = b[7] = '\0';
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened w(c.file);
        ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
        EXPECT_EQ(w.All(), kRamp);
    }
}

TEST(WavReader, DataCutShort) {
    // Declares 22 bytes, holds 15: seven whole samples, a warning, the odd byte dropped.
    QByteArray file = Riff(FormatChunk({}) + Chunk("data", Samples(kRamp)));
    // The data chunk is last and its 22 bytes need no pad byte, so the cut falls on samples alone.
    file.chop(7);
    Opened w(file);
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    EXPECT_EQ(w.reader.Frames(), 7);
    // The warning has to name the size that the chunk declared, not the size that was found.
    EXPECT_TRUE(w.reader.Warning().contains("22")) << w.reader.Warning().toStdString();
    EXPECT_EQ(w.All(), std::vector<int16_t>(kRamp.begin(), kRamp.begin() + 7));
    // A streaming writer's size 0xFFFFFFFF reads to the end without a warning.
    Opened s(Riff(FormatChunk({}) + Chunk("data", Samples(kRamp), true, 0xFFFFFFFFu)));
    ASSERT_TRUE(s.error.isEmpty());
    EXPECT_TRUE(s.reader.Warning().isEmpty());
    EXPECT_EQ(s.All(), kRamp);
}

TEST(WavReader, RejectedFilesSayWhy) {
    const QByteArray data = Chunk("data", Samples(kRamp));
    auto with = [&](Format f) { return Riff(FormatChunk(f) + data); };
    // A case lists pieces its message must contain: what is wrong and, for a format that can be
    // converted, parts of the sox command. "no channels" gives a block size of 2 because the
    // computed one would be 0. "block size" declares 2 bytes where 16-bit stereo needs 4. In
    // "chunk beyond the end" the LIST chunk claims far more than the file holds, so the data chunk
    // behind it counts as part of it.
    const struct {
        const char* name;
        QByteArray file;
        std::vector<const char*> words;
    } cases[] = {
        {"48 kHz",
         with(Fmt(1, 1, 48000, 16)),
         {"48000 Hz", "44100 Hz", "sox 'song.wav'", "-r 44100"}},
        {"8-bit", with(Fmt(1, 1, 44100, 8)), {"8-bit", "16-bit", "-b 16"}},
        {"24-bit stereo 96 kHz",
         with(Fmt(1, 2, 96000, 24)),
         {"24-bit", "96000", "-b 16", "-r 44100"}},
        {"float", with(Fmt(3, 1, 44100, 32)), {"floating point", "-e signed-integer"}},
        {"A-law", with(Fmt(6, 1, 44100, 8)), {"format 6", "sox"}},
        {"six channels", with(Fmt(1, 6, 44100, 16)), {"6 channels", "-c 1"}},
        {"no channels", with(Fmt(1, 0, 44100, 16, 2)), {"no channels"}},
        {"block size", with(Fmt(1, 2, 44100, 16, 2)), {"damaged", "block"}},
        {"no data", Riff(FormatChunk({})), {"no data chunk"}},
        {"no format", Riff(data), {"no format chunk"}},
        {"short format", Riff(Chunk("fmt ", "\x01\x00\x01\x00", false) + data), {"too short"}},
        {"not RIFF", QByteArray("ID3\x03garbage garbage garbage"), {"not a WAV"}},
        {"empty", QByteArray(), {"not a WAV"}},
        {"header only", QByteArray("RIFF\x10\0\0\0WAVE", 12), {"no format chunk"}},
        {"RIFX", QByteArray("RIFX\0\0\0\x10WAVE", 12), {"RIFX"}},
        {"chunk beyond the end",
         Riff(FormatChunk({}) + Chunk("LIST", "ab", true, 0x7FFFFFF0) + data),
         {"no data chunk"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened w(c.file);
        ASSERT_FALSE(w.error.isEmpty());
        // The message must stay on one line, whatever the file was.
        EXPECT_FALSE(w.error.contains('\n'));
        for (const char* word : c.words)
            EXPECT_TRUE(w.error.contains(QString::fromUtf8(word))) << w.error.toStdString();
        // A reader that refused its file must answer a read with 0 samples.
        int16_t s[4];
        EXPECT_EQ(w.reader.ReadMono(s, 4), 0);
    }
}

TEST(WavReader, EveryTruncationOfAFileIsSafe) {
    // 12 bytes of RIFF header, 16 of LIST with its pad byte, 24 of format and 30 of data make 82
    // bytes, so the loop tries 83 lengths. The samples begin at byte 60: at n = 65 there are five
    // bytes of them, two whole samples.
    QByteArray full =
        Riff(Chunk("LIST", "INFOabc") + FormatChunk({}) + Chunk("data", Samples(kRamp)));
    for (qsizetype n = 0; n <= full.size(); ++n) {
        Opened w(full.left(n));
        if (w.error.isEmpty()) {
            const auto all = w.All();
            // A cut file may be refused or give fewer samples, but those it gives must be the
            // beginning of kRamp.
            EXPECT_LE(static_cast<int64_t>(all.size()), w.reader.Frames());
            EXPECT_TRUE(std::equal(all.begin(), all.end(), kRamp.begin()));
        }
    }
}

} // namespace
