// The renderer's input: a sound file read as the capture delivers sound (44100 Hz, 16-bit,
// mono). A WAV file of 16-bit PCM at 44100 Hz, mono or stereo, is read by the program's own
// WAV reader (exactly its samples, with its checks of damaged headers); every other file
// FFmpeg's libraries read goes through the media layer, which resamples and mixes it. A
// RIFF file that neither can read gets the WAV reader's explanation. A stream ("-" for
// standard input, or a FIFO) is read once, as it comes, by the media layer. User-interface
// thread.
#pragma once

#include "app/WavFile.h"
#include "platform/MediaSound.h"

#include <QFile>
#include <QString>

#include <cstdint>

class TSoundSource {
public:
    // Opens path; empty on success, otherwise what is wrong, one line without the name.
    QString Open(const QString& path);

    // Reads up to count mono samples; returns how many it read (fewer at the end).
    int ReadMono(int16_t* out, int count);

    // How many of the next count samples there are (fewer only near the end).
    int64_t AtLeast(int64_t count);

    const QString& Path() const { return path_; }
    // The sound's length in seconds; 0 when the file does not state it.
    double Duration() const;
    // Said when the file was opened (a WAV file cut short).
    const QString& Warning() const { return warning_; }
    // Said once the end was read (damaged packets skipped, reading stopped early).
    QString EndWarning() const;

private:
    QString path_;
    QFile file_;
    TWavReader wav_;
    bool useWav_ = false;
    TMediaSound media_;
    QString warning_;
};
