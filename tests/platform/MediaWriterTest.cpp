// The video writer's pictures, read back losslessly with ffmpeg (which knows nothing of the
// writer): a picture given with the part that changed since the frame before comes out exactly
// as one converted whole, and every frame is its own picture, in order.
#include "platform/MediaWriter.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WavBuilder.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Pixels of many colours, so that every row of luma and chroma differs from its neighbours.
void Scatter(QImage& picture, const QRect& part, std::mt19937& random) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = part.left(); x <= part.right(); ++x)
            row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
}

struct Frame {
    QImage picture;
    std::vector<QRect> changed; // what differs from the frame before
};

// Writes the frames losslessly, each with its changed part or (whole) as a whole picture, and
// returns the video's pictures as raw YUV 4:2:0, frame after frame.
QByteArray WriteAndDecode(const QTemporaryDir& dir, const std::vector<Frame>& frames, bool whole,
                          const char* name) {
    const QString sound = dir.filePath(QStringLiteral("sound.wav"));
    QFile wav(sound);
    if (!wav.open(QIODevice::WriteOnly)) return {};
    wav.write(wavtest::Wav(std::vector<int16_t>(44100, 0)));
    wav.close();
    TVideoSettings settings;
    settings.path = dir.filePath(QString::fromLatin1(name));
    settings.soundPath = sound;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.crf = 0; // lossless: the decoded pictures are the converted ones
    settings.preset = QStringLiteral("ultrafast");
    TMediaWriter writer;
    const QString opened = writer.Open(settings);
    EXPECT_TRUE(opened.isEmpty()) << opened.toStdString();
    for (const Frame& f : frames) {
        const QString error = whole ? writer.WriteFrame(f.picture)
                              : f.changed.size() == 1
                                  ? writer.WriteFrame(f.picture, f.changed[0])
                                  : writer.WriteFrame(f.picture, f.changed.data(),
                                                      static_cast<int>(f.changed.size()));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    const QString finished = writer.Finish(false);
    EXPECT_TRUE(finished.isEmpty()) << finished.toStdString();
    const testsupport::ProcessResult r = testsupport::RunProcess(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", settings.path, "-map", "0:v", "-vsync", "passthrough",
         "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
        60000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.output;
}

TEST(MediaWriter, ChangedPartsComeOutAsWholePicturesFrameByFrame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(7);
    // Changes of every kind: a row or two, at the top and bottom edges, narrow columns, odd
    // rows and columns, nothing at all (one rectangle, or none), the whole picture, changes
    // one frame after another in the same and in far apart places, several apart in one frame
    // (the part between them unchanged) or overlapping, partly beyond the picture, and a
    // change followed by frames without any (which the pictures converted in turn must all
    // get).
    const std::vector<std::vector<QRect>> changes = {
        {QRect(0, 0, kWidth, kHeight)},
        {QRect(10, 100, 50, 2)},
        {QRect(0, 0, kWidth, 1)},
        {QRect(200, 239, 40, 1)},
        {QRect()},
        {QRect(5, 57, 3, 1)},
        {QRect(0, 120, kWidth, 30)},
        {QRect(0, 121, kWidth, 30)},
        {},
        {QRect(100, 3, 20, 5)},
        {QRect(100, 230, 20, 9)},
        {QRect(0, 0, kWidth, kHeight)},
        {QRect(300, 180, 20, 1)},
        {QRect(1, 1, 1, 1), QRect(317, 2, 3, 3), QRect(150, 200, 33, 17)},
        {},
        {QRect(40, 40, 30, 30), QRect(50, 50, 40, 5), QRect(300, 220, 100, 100)},
        {QRect(17, 31, 1, 1), QRect(17, 200, 1, 1)},
        {},
        {},
        {},
        {QRect(63, 15, 2, 2)},
        {QRect()},
        {},
    };
    std::vector<Frame> frames;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (const std::vector<QRect>& change : changes) {
        for (const QRect& part : change) Scatter(picture, part & picture.rect(), random);
        frames.push_back({picture.copy(), change});
    }
    const QByteArray parts = WriteAndDecode(dir, frames, false, "parts.mkv");
    const QByteArray wholes = WriteAndDecode(dir, frames, true, "wholes.mkv");
    const qsizetype frameBytes = kWidth * kHeight * 3 / 2;
    ASSERT_EQ(wholes.size(), frameBytes * static_cast<qsizetype>(frames.size()));
    ASSERT_EQ(parts.size(), wholes.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const qsizetype at = frameBytes * static_cast<qsizetype>(k);
        EXPECT_TRUE(parts.mid(at, frameBytes) == wholes.mid(at, frameBytes)) << "frame " << k;
        // Each frame is its own picture: its luma follows the picture's (BT.709, limited
        // range) at a few pixels to within the rounding of the conversion.
        const QImage& p = frames[k].picture;
        int off = 0;
        for (int i = 0; i < 50; ++i) {
            const int x = static_cast<int>(random() % kWidth),
                      y = static_cast<int>(random() % kHeight);
            const QRgb c = p.pixel(x, y);
            const double luma =
                16 + 219 * (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255;
            const auto got = static_cast<uint8_t>(wholes[at + y * kWidth + x]);
            if (std::abs(got - luma) > 2) ++off;
        }
        EXPECT_EQ(off, 0) << "frame " << k;
    }
}

} // namespace
