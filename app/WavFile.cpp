/*
 * Turns a WAV header into either a ready read position or one line of refusal, then serves samples
 * from there. Open walks the chunks noting only where the format and data lie, judges the format
 * once both are found, and leaves the device at the first sample. ReadMono never seeks, so it
 * continues from wherever the device stands: call Open first and let nothing else move the device
 * between reads. The helpers decode little-endian fields and build the sox command that ends a
 * refusal when conversion would help.
 */
#include "app/WavFile.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Going through uint8_t keeps bytes from 0x80 up from being sign-extended into the higher bits.
// The bytes 44 AC 00 00 (hex) give 44100 on a machine of either byte order.
uint32_t U32(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
uint16_t U16(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Four printable ASCII characters. A byte from 0x80 up fails whether char is signed (it is
// negative) or unsigned (it is above 0x7E).
bool LooksLikeChunkId(const char* p) {
    return std::all_of(p, p + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Nothing can be escaped inside single quotes in a POSIX shell, so each quote closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString ShellQuote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The output name drops the folder and the last suffix, so music/a.b.wav suggests a.b-44100.wav in
// the current folder. The three-argument arg() fills all places at once, so a %1 within a file
// name is left as it is.
QString SoxHint(const QString& name, const QStringList& options) {
    const QFileInfo info(name);
    const QString out = info.completeBaseName() + QStringLiteral("-44100.wav");
    return QStringLiteral("convert it with: sox %1 %2 %3")
        .arg(ShellQuote(name), options.join(QLatin1Char(' ')), ShellQuote(out));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

} // namespace

// The RIFF header is read from the current position but the walk uses absolute offsets, so the
// device must stand at its start. channels_ stays 0 until the header has passed its checks, which
// makes ReadMono return 0 after a refused header.
QString TWavReader::Open(QIODevice* device, const QString& name) {
    device_ = device;
    channels_ = 0;
    frames_ = framesRead_ = 0;
    warning_.clear();
    const int64_t size = device->size();

    char riff[12];
    if (device->read(riff, 12) != 12)
        return QStringLiteral("not a WAV file: shorter than a RIFF header");
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
        // RIFX stores its numbers big-endian and RF64 keeps 64-bit sizes in a chunk of its own;
        // the walk below reads neither.
        if (memcmp(riff, "RIFX", 4) == 0 || memcmp(riff, "RF64", 4) == 0)
            return QStringLiteral("unsupported WAV variant %1; %2")
                .arg(QString::fromLatin1(riff, 4),
                     SoxHint(name, {QStringLiteral("-e signed-integer -b 16")}));
        return QStringLiteral("not a WAV file (no RIFF/WAVE header)");
    }

    // Walk the chunks; the RIFF size is not trusted (writers that stream leave it wrong).
    bool haveFormat = false, haveData = false;
    char fmt[40] = {};
    uint32_t formatSize = 0;
    int64_t dataPos = 0, dataBytes = 0;
    int64_t pos = 12;
    while (pos + 8 <= size && !(haveFormat && haveData)) {
        char header[8];
        if (!device->seek(pos) || device->read(header, 8) != 8) break;
        const uint32_t chunkSize = U32(header + 4);
        const int64_t body = pos + 8;
        const int64_t available = size - body;
        if (memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            // The fields used below end at byte 16 (bits per sample is at 14 and 15), so a shorter
            // chunk cannot be judged.
            if (chunkSize < 16 || available < 16)
                return QStringLiteral("damaged header: the format chunk is too short");
            // Capped at the 40 bytes of fmt, whatever size the chunk declares.
            formatSize = static_cast<uint32_t>(std::min<int64_t>({chunkSize, available, 40}));
            if (device->read(fmt, formatSize) != formatSize)
                return QStringLiteral("damaged header: the format chunk cannot be read");
            haveFormat = true;
        } else if (memcmp(header, "data", 4) == 0 && !haveData) {
            // Only the place is noted, since the format chunk may still follow; the samples are
            // reached by the seek at the end.
            haveData = true;
            dataPos = body;
            dataBytes = chunkSize;
            if (dataBytes > available) {
                // 0xFFFFFFFF is left by writers that could not seek back (read to the end);
                // anything else larger than the file means it was cut short. A size of 0
                // is an empty data chunk.
                if (chunkSize != 0xFFFFFFFFu)
                    warning_ =
                        QStringLiteral("the data chunk declares %1 bytes but the file holds %2; "
                                       "using what is there")
                            .arg(chunkSize)
                            .arg(available);
                dataBytes = available;
            }
        }
        int64_t next = body + int64_t{chunkSize};
        if (chunkSize & 1) {
            // Odd chunks are padded to an even size, though some writers forget the pad.
            char probe[4];
            // With a body at 44 and a size of 5, next is 49. If a chunk id can be read at 49 the
            // pad was left out and the walk goes on there, otherwise at 50. Moving the device here
            // does no harm, as each round seeks to pos first.
            const bool unpadded = next + 4 <= size && device->seek(next) &&
                                  device->read(probe, 4) == 4 && probe[0] != 0 &&
                                  LooksLikeChunkId(probe);
            if (!unpadded) ++next;
        }
        if (next <= pos) break;
        pos = next;
    }

    if (!haveFormat) return QStringLiteral("not a usable WAV file: no format chunk");
    if (!haveData) return QStringLiteral("not a usable WAV file: no data chunk");

    uint16_t tag = U16(fmt);
    const uint16_t channels = U16(fmt + 2);
    const uint32_t rate = U32(fmt + 4);
    const uint16_t blockAlign = U16(fmt + 12);
    const uint16_t bits = U16(fmt + 14);
    // The real tag is the first two bytes of the GUID at offset 24, hence at least 26 bytes. A
    // shorter extensible chunk keeps its tag and is refused as coded format 65534.
    if (tag == kFormatExtensible && formatSize >= 26) tag = U16(fmt + 24); // sub-format GUID

    // Problems are gathered so that one sox command cures them all: 24-bit PCM at 48000 Hz yields
    // the options -b 16 -r 44100.
    QStringList problems, options;
    if (tag == kFormatFloat) {
        problems << QStringLiteral("samples are floating point, 16-bit PCM is needed");
        options << QStringLiteral("-e signed-integer -b 16");
    } else if (tag != kFormatPcm) {
        problems << QStringLiteral("samples are coded (format %1), 16-bit PCM is needed").arg(tag);
        options << QStringLiteral("-e signed-integer -b 16");
    } else if (bits != 16) {
        problems << QStringLiteral("samples are %1-bit, 16-bit is needed").arg(bits);
        options << QStringLiteral("-b 16");
    }
    if (channels == 0) return QStringLiteral("damaged header: no channels");
    if (channels > 2) {
        problems << QStringLiteral("%1 channels, mono or stereo is needed").arg(channels);
        options << QStringLiteral("-c 1");
    }
    if (rate != static_cast<uint32_t>(kSampleRate)) {
        problems
            << QStringLiteral("sample rate is %1 Hz, %2 Hz is needed").arg(rate).arg(kSampleRate);
        options << QStringLiteral("-r %1").arg(kSampleRate);
    }
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("; ")) + QStringLiteral("; ") + SoxHint(name, options);
    // Channels is 1 or 2 by now, so a block size that passes is 2 or 4 and the division below
    // cannot be by zero.
    if (blockAlign != channels * 2)
        return QStringLiteral("damaged header: block size %1 for %2 channel(s) of 16 bits")
            .arg(blockAlign)
            .arg(channels);

    channels_ = channels;
    // Rounds down, so an incomplete last frame is dropped: 10 bytes of stereo make 2 frames.
    frames_ = dataBytes / blockAlign;
    if (!device->seek(dataPos)) return QStringLiteral("the data cannot be read");
    return {};
}

int TWavReader::ReadMono(int16_t* out, int count) {
    if (!device_ || channels_ == 0 || count <= 0) return 0;
    const int64_t left = frames_ - framesRead_;
    // Stops at the end of the data chunk, so chunks stored after it are not read as sound.
    const int n = static_cast<int>(std::min<int64_t>(count, left));
    const int frameBytes = 2 * channels_;
    const qsizetype want = qsizetype{n} * frameBytes;
    if (bytes_.size() < want) bytes_.resize(want);
    const qint64 got = device_->read(bytes_.data(), want);
    // A failed read (-1) counts as no frames, and a short one yields just its whole frames.
    const int frames = got > 0 ? static_cast<int>(got / frameBytes) : 0;
    const char* p = bytes_.constData();
    for (int i = 0; i < frames; ++i, p += frameBytes) {
        const auto left16 = static_cast<int16_t>(U16(p));
        if (channels_ == 1) {
            out[i] = left16;
        } else {
            const auto right16 = static_cast<int16_t>(U16(p + 2));
            // Summed in 32 bits because two samples can exceed 16: 32767 + 32767 is 65534, halved
            // to 32767. Division truncates toward zero, so -3 and 0 give -1.
            out[i] = static_cast<int16_t>((int32_t{left16} + int32_t{right16}) / 2);
        }
    }
    framesRead_ += frames;
    return frames;
}
