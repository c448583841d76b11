// A sound file of any format FFmpeg's libraries read (WAV, FLAC, MP3, Ogg Vorbis, Opus,
// AAC/M4A, the sound track of a video file; any rate, channel count and sample format),
// handed out as the capture delivers sound: 44100 Hz, signed 16-bit, mono. The track is
// resampled and converted with libswresample; stereo is mixed to mono as (L + R) div 2,
// truncated toward zero, and a track of more channels is first mixed down to stereo. A
// 16-bit stereo or mono track at 44100 Hz passes unchanged to that mix. Damaged packets are
// skipped (Warning says how many once the end is read). Reads sequentially; any single
// thread, one at a time.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class TMediaSound {
public:
    static constexpr int32_t kSampleRate = 44100;

    TMediaSound();
    ~TMediaSound();
    TMediaSound(const TMediaSound&) = delete;
    TMediaSound& operator=(const TMediaSound&) = delete;

    // True for a path read as a stream, once from its start to its end: "-" (standard
    // input) and a FIFO. Only such a path is not a file that can be read again.
    static bool IsStream(const QString& path);

    // Opens path's sound track. Returns an empty string when its samples can be read,
    // otherwise what is wrong, one line without the file name.
    QString Open(const QString& path);

    // The track's length in seconds as the file states it; 0 when it does not.
    double Duration() const;

    // Reads up to count mono samples; returns how many it read (fewer only at the end).
    int ReadMono(int16_t* out, int count);

    // How many of the next count samples there are (fewer only near the end); decodes ahead
    // as far as it has to and hands nothing out.
    int64_t Available(int64_t count);

    // After the end was read: what was skipped or cut short, empty when nothing was.
    QString Warning() const;

private:
    struct TState;
    std::unique_ptr<TState> d_;
};
