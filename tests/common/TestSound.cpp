/*
 * Computes square waves and writes samples to disk through the WAV builder; a length in seconds
 * becomes a sample count at 44100 Hz.
 */
#include "tests/common/TestSound.h"

#include "tests/common/WavBuilder.h"

#include <QFile>

namespace testsupport {

// Amplitude 5 and period 4 give 5, 5, -5, -5; an odd period has one more low sample than high. The
// period divides, so it must not be 0.
std::vector<int16_t> SquareWave(int amplitude, int period, int count, int offset) {
    std::vector<int16_t> s(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(((i + offset) % period) < period / 2 ? amplitude : -amplitude);
    return s;
}

bool WriteWav(const QString& path, const std::vector<int16_t>& samples, int channels) {
    QFile f(path);
    if (channels < 1 || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = wavtest::Wav(samples, channels);
    // Flushing brings a write error out before success is reported.
    return f.write(bytes) == bytes.size() && f.flush();
}

bool WriteSquareWav(const QString& path, int amplitude, int period, double seconds) {
    return WriteWav(path, SquareWave(amplitude, period, static_cast<int>(seconds * 44100)));
}

} // namespace testsupport
