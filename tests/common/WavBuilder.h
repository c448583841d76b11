// Builds WAV files byte by byte for the tests, benchmarks and probes: a RIFF header,
// a format chunk with any field values, any other chunks, with or without pad bytes.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace wavtest {

inline void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(QByteArray& b, uint32_t v) {
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

struct Format {
    int tag = 1, channels = 1, rate = 44100, bits = 16;
    int blockAlign = -1; // -1: channels * bits / 8
    QByteArray extra;    // bytes after the 16 standard ones
};

inline Format Fmt(int tag, int channels, int rate, int bits, int blockAlign = -1) {
    Format f;
    f.tag = tag;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    f.blockAlign = blockAlign;
    return f;
}

inline QByteArray Chunk(const char* id, const QByteArray& body, bool pad = true,
                        int64_t declared = -1) {
    QByteArray c(id, 4);
    Put32(c, static_cast<uint32_t>(declared < 0 ? body.size() : declared));
    c += body;
    if (pad && (body.size() & 1)) c.append('\0');
    return c;
}

inline QByteArray FormatChunk(const Format& f) {
    QByteArray b;
    const int align = f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8;
    Put16(b, f.tag);
    Put16(b, f.channels);
    Put32(b, static_cast<uint32_t>(f.rate));
    Put32(b, static_cast<uint32_t>(f.rate * align));
    Put16(b, align);
    Put16(b, f.bits);
    b += f.extra;
    return Chunk("fmt ", b);
}

inline QByteArray Samples(const std::vector<int16_t>& s) {
    QByteArray b;
    for (int16_t v : s) Put16(b, v);
    return b;
}

inline QByteArray Riff(const QByteArray& chunks) {
    QByteArray b("RIFF");
    Put32(b, static_cast<uint32_t>(4 + chunks.size()));
    b += "WAVE";
    b += chunks;
    return b;
}

// A plain file: 16-bit PCM, 44100 Hz, with the given interleaved samples.
inline QByteArray Wav(const std::vector<int16_t>& interleaved, int channels = 1) {
    Format f;
    f.channels = channels;
    return Riff(FormatChunk(f) + Chunk("data", Samples(interleaved)));
}

} // namespace wavtest
