// Writes a music video with FFmpeg's libraries: pictures as H.264 (libx264, yuv420p, BT.709
// tagged, 30 frames a second) and a sound file's own sound track (its rate and channel
// layout where the AAC encoder takes them, else mixed to stereo) as AAC, in MP4 (.mp4, .m4v; the
// index in front, for playing while it downloads) or Matroska (.mkv).
//
// Timing: picture k (counted from 0) is shown from k/30 s for 1/30 s; the sound starts at 0.
// The sound is taken from the file as the pictures arrive, so both streams advance
// together; Finish(true) adds the rest of the sound, Finish(false) cuts it where the
// pictures end.
//
// Nothing is left half-written: the video is written to a temporary file beside the
// destination and renamed onto it by Finish; a writer destroyed before that removes it.
// Owns the encoders, the muxer, its own reader of the sound file and one thread of its own:
// a picture is converted to YUV 4:2:0 in the caller's WriteFrame (only the parts that changed),
// then encoded and written (with the sound up to its end) on that thread while the caller makes
// the next pictures, up to two frames ahead. Any single thread calls it.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct TVideoSettings {
    QString path;      // the video to write
    QString soundPath; // the file whose sound track goes into it
    int width = 0, height = 0;
    int crf = 20;                              // x264 constant rate factor, 0..51
    QString preset = QStringLiteral("medium"); // one of Presets()
};

class TMediaWriter {
public:
    // x264's speed presets, fastest first.
    static const QStringList& Presets();
    // Empty when path's extension names a container this writer makes, else what is wrong.
    static QString CheckExtension(const QString& path);

    TMediaWriter();
    ~TMediaWriter();
    TMediaWriter(const TMediaWriter&) = delete;
    TMediaWriter& operator=(const TMediaWriter&) = delete;

    // Sets up the encoders and the temporary file. Returns an empty string on success,
    // otherwise what is wrong, one line without the file name.
    QString Open(const TVideoSettings& settings);

    // Adds picture (QImage::Format_RGB32 of the settings' size) as the next frame. changed
    // (count rectangles, or the one) holds every pixel that may differ from the picture of the
    // frame before (the parts outside it are not converted again); without it, the whole
    // picture is converted. An error of the encoding of an earlier frame may be the one
    // returned.
    QString WriteFrame(const QImage& picture);
    QString WriteFrame(const QImage& picture, const QRect& changed);
    QString WriteFrame(const QImage& picture, const QRect* changed, int count);

    // Completes the file and puts it in place (wholeSound: the rest of the sound track too).
    QString Finish(bool wholeSound);

    int64_t Frames() const;
    // After Open: how the sound's channels were changed for the AAC encoder (a layout it does
    // not take is mixed to stereo), empty when they are kept as they are.
    QString SoundNotice() const;
    // What was skipped or cut short in the sound track, empty when nothing was.
    QString SoundWarning() const;

private:
    struct TState;
    std::unique_ptr<TState> d_;
};
