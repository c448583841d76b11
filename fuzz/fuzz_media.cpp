// Fuzzes the media reader: any bytes as a sound file (written to a private temporary file,
// as the reader opens files by name), then every sample read out as the renderer reads it.
#include "platform/MediaSound.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryFile* file = [] {
        auto* f = new QTemporaryFile;
        if (!f->open()) __builtin_trap();
        return f;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file->flush();
    TMediaSound sound;
    if (!sound.Open(file->fileName()).isEmpty()) return 0;
    int16_t samples[1470];
    int64_t total = 0;
    // A few minutes at most: a tiny file may state any length, and decoding it all is slow.
    while (total < 44100 * 600) {
        const int n = sound.ReadMono(samples, 1470);
        if (n < 0 || n > 1470) __builtin_trap();
        if (n == 0) break;
        total += n;
    }
    (void)sound.Warning();
    return 0;
}
