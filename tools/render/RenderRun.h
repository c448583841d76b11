// One render of a sound file beyond the engine itself: the video it is written to (when
// --video asks for one), the progress bar, and Ctrl-C. Ctrl-C (or SIGTERM) ends the render
// after the frame being made, as if the sound ended there: the video is completed with the
// frames made so far and the sound up to their end (a playable file, put in place), the
// lines are flushed, and the exit status is 130. The picture of buffer N (N from 1, made
// once its 1470 samples are complete) is video frame N - 1, shown from (N - 1)/30 s, while
// the sound of its buffer plays. User-interface thread; one at a time (it owns the
// process's SIGINT and SIGTERM handlers while it lives).
#pragma once

#include "platform/MediaWriter.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/SoundSource.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct TVideoOptions {
    QString path; // --video OUT; empty: no video
    int crf = TVideoSettings{}.crf;
    QString preset = TVideoSettings{}.preset;
    bool crfGiven = false, presetGiven = false;
};

constexpr int kExitStopped = 130; // ended by Ctrl-C (128 + SIGINT)

// Takes args[i] (and its value) when it is --video, --crf or --preset: returns true and
// moves i past the value; error is set when the value is bad.
bool TakeVideoOption(const QStringList& args, int& i, TVideoOptions& o, QString& error);

// Checks the video options against the rest of the command line before anything is
// written. Returns the error line (with the file it concerns), empty when they are good.
QString CheckVideoOptions(const TVideoOptions& o, int width, int height, bool capturing);

using TComplain = std::function<void(const QString& what, const QString& message)>;

class TRenderRun {
public:
    TRenderRun(const TVideoOptions& video, const TSoundSource& sound, TComplain complain);
    ~TRenderRun();
    TRenderRun(const TRenderRun&) = delete;
    TRenderRun& operator=(const TRenderRun&) = delete;

    // Opens the video, if one was asked for, for pictures of width x height. Returns the
    // error line, empty on success.
    QString Open(int width, int height);

    // True once Ctrl-C was pressed: make no more frames.
    bool Stopped() const;

    // Picture is the frame of buffer n; changed (count rectangles) holds every pixel that may
    // differ from the frame before. Returns the error line, empty on success.
    QString Frame(int64_t n, const QImage& picture, const QRect* changed, int count);

    // Completes the video and says what was skipped or stopped. Returns the error line.
    QString Finish();

    // 0, or kExitStopped after Ctrl-C.
    int ExitStatus() const;

    // Erases the progress bar before another line goes to standard error.
    void ClearProgress() { progress_.Clear(); }

private:
    TVideoOptions options_;
    const TSoundSource& sound_;
    TComplain complain_;
    TProgressBar progress_;
    std::optional<TMediaWriter> writer_;
    int64_t frames_ = 0;
};
