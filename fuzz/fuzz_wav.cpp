// Fuzzes the WAV reader: any bytes as a file, then every sample read out.
#include "app/WavFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TWavReader reader;
    if (!reader.Open(&buffer, QStringLiteral("fuzz.wav")).isEmpty()) return 0;
    int16_t samples[1470];
    int64_t total = 0;
    while (int n = reader.ReadMono(samples, 1470)) {
        if (n < 0 || n > 1470) __builtin_trap();
        total += n;
    }
    if (total > reader.Frames()) __builtin_trap();
    return 0;
}
