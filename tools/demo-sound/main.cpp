// lumitone-demo-sound OUT.wav [SECONDS]: writes the demo sound, a rhythmic piece of our own
// making (a drum on the beat, an arpeggio climbing from low to high notes, quiet bars
// between), as 16-bit mono PCM at 44100 Hz. The same file on every run.
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: lumitone-demo-sound OUT.wav [SECONDS]\n"
                    "Writes the demo sound (8 seconds unless SECONDS is given, at most 600) as\n"
                    "16-bit mono PCM at 44100 Hz.\n");
        return 0;
    }
    // A name that starts with '-' is an option we do not have, not a file to write.
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: lumitone-demo-sound OUT.wav [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 8.0;
    if (!(seconds > 0 && seconds <= 600)) {
        std::fprintf(stderr, "lumitone-demo-sound: SECONDS must be more than 0 and at most 600\n");
        return 2;
    }
    const auto total = static_cast<int64_t>(seconds * kRate);
    const double beat = 0.5; // 120 beats a minute
    // A minor arpeggio over three octaves, one note every half beat.
    const int steps[] = {0, 3, 7, 12, 15, 19, 24, 27, 31, 36, 31, 24};
    std::vector<int16_t> pcm(static_cast<size_t>(total));
    for (int64_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int bar = static_cast<int>(t / (4 * beat));
        const bool quietBar = bar % 4 == 3;
        double s = 0;
        // Drum: a falling low tone at every beat.
        const double tb = std::fmod(t, beat);
        s += 0.55 * std::exp(-tb * 14) * std::sin(2 * kPi * (60 + 80 * std::exp(-tb * 30)) * tb);
        if (!quietBar) {
            const double half = beat / 2;
            const int note = static_cast<int>(t / half);
            const double tn = std::fmod(t, half);
            const double f = 330.0 * std::pow(2.0, steps[note % 12] / 12.0);
            const double env = std::min(1.0, tn * 200) * std::exp(-tn * 5);
            s += 0.4 * env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
        } else {
            s *= 0.15; // a quiet bar: the pattern calms down
        }
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 30000));
    }
    QByteArray out;
    out.append("RIFF");
    Put32(out, static_cast<uint32_t>(36 + 2 * total));
    out.append("WAVEfmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, kRate);
    Put32(out, 2 * kRate);
    Put16(out, 2);
    Put16(out, 16);
    out.append("data");
    Put32(out, static_cast<uint32_t>(2 * total));
    for (int16_t v : pcm) Put16(out, v);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.flush()) {
        std::fprintf(stderr, "lumitone-demo-sound: %s: %s\n", argv[1],
                     file.errorString().toLocal8Bit().constData());
        return 2;
    }
    return 0;
}
