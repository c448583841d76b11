// Reader of RIFF WAV files for the offline renderer: checks that a file holds 16-bit PCM at
// 44100 Hz, mono or stereo, and hands out its samples as mono (stereo as (L + R) div 2,
// truncated toward zero). WAV files come from outside: every size in the header is checked
// against the file, odd chunk sizes (padded or not), extra chunks in any order and a data
// chunk cut short are handled, and a file that cannot be used gets one line saying why (with
// the sox command that converts it where that helps). Reads sequentially from a seekable
// device it does not own. User-interface thread (any single thread).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>

class TWavReader {
public:
    static constexpr int32_t kSampleRate = 44100;

    // Reads and checks the header from device (open for reading, seekable). name is the
    // file's name as the user gave it, for the conversion hint. Returns an empty string when
    // the samples can be read, otherwise what is wrong, one line without the file name.
    QString Open(QIODevice* device, const QString& name);

    int32_t Channels() const { return channels_; }
    int64_t Frames() const { return frames_; } // whole sample frames in the data
    // Set when the data chunk is shorter than its header says (the file was cut short).
    const QString& Warning() const { return warning_; }

    // Reads up to count mono samples from the current position; returns how many it read
    // (fewer at the end of the data).
    int ReadMono(int16_t* out, int count);

private:
    QIODevice* device_ = nullptr;
    int32_t channels_ = 0;
    int64_t frames_ = 0;
    int64_t framesRead_ = 0;
    QString warning_;
    QByteArray bytes_; // read buffer, sized once for the largest request
};
