/*
 * Turns command-line arguments into checked video options, then accompanies one render with a
 * progress line, an optional video and a stop flag set by signals. The caller makes a TRenderRun
 * after the checks, calls Open, passes pictures to Frame while Stopped is false, then calls Finish
 * and takes ExitStatus. An empty writer_ means that no video was asked for, and Frame and Finish
 * branch on it. Errors come back as finished lines for the caller to print, while notices go out
 * through complain_.
 */
#include "tools/render/RenderRun.h"

#include <cmath>
#include <csignal>

#include <unistd.h>

namespace {

// The handler does nothing but set this flag, which is all a signal handler can portably do;
// volatile makes the render loop read it afresh.
volatile std::sig_atomic_t gStopped = 0;

extern "C" void OnStop(int) {
    gStopped = 1;
}

// One pair for the process: a second TRenderRun alive at the same time would overwrite what the
// first must restore.
struct sigaction gPreviousInt, gPreviousTerm;

constexpr int kMaxCrf = 51;

} // namespace

// True means only that the option was recognised, even when its value is missing or bad, so the
// caller must look at error before going on.
bool TakeVideoOption(const QStringList& args, int& i, TVideoOptions& o, QString& error) {
    const QString& a = args[i];
    if (a != QLatin1String("--video") && a != QLatin1String("--crf") &&
        a != QLatin1String("--preset"))
        return false;
    if (i + 1 >= args.size()) {
        error = a + QStringLiteral(" needs a value");
        return true;
    }
    const QString v = args[++i];
    if (a == QLatin1String("--video")) {
        o.path = v;
        if (v.isEmpty()) error = QStringLiteral("--video needs a file name");
    } else if (a == QLatin1String("--crf")) {
        bool ok = false;
        o.crf = v.toInt(&ok);
        o.crfGiven = true;
        // toInt yields 0 for text that is no number, and 0 is in range, so ok has to be tested as
        // well.
        if (!ok || o.crf < 0 || o.crf > kMaxCrf)
            error = QStringLiteral("--crf: expected a whole number 0..%1 (lower is better and "
                                   "larger), got '%2'")
                        .arg(kMaxCrf)
                        .arg(v);
    } else {
        o.preset = v;
        o.presetGiven = true;
        if (!TMediaWriter::Presets().contains(v))
            error = QStringLiteral("--preset: expected one of %1, got '%2'")
                        .arg(TMediaWriter::Presets().join(QStringLiteral(", ")), v);
    }
    return true;
}

QString CheckVideoOptions(const TVideoOptions& o, int width, int height, bool capturing) {
    if (o.path.isEmpty()) {
        // The flags are needed because a value equal to the default, such as --crf 20, could not
        // be told from an option not given.
        if (o.crfGiven || o.presetGiven)
            return QStringLiteral("%1 needs --video (see --help)")
                .arg(o.crfGiven ? QStringLiteral("--crf") : QStringLiteral("--preset"));
        return {};
    }
    if (capturing) return QStringLiteral("--video needs an input file, not --capture (see --help)");
    const QString extension = TMediaWriter::CheckExtension(o.path);
    if (!extension.isEmpty()) return o.path + QStringLiteral(": ") + extension;
    if (width % 2 || height % 2)
        return QStringLiteral("--size: a video needs an even width and height, got %1x%2")
            .arg(width)
            .arg(height);
    return {};
}

// Only whole frames count: 2.05 s gives 61.5, hence 61. The small addition keeps a product rounded
// to just below a whole number from losing a frame.
TRenderRun::TRenderRun(const TVideoOptions& video, const TSoundSource& sound, TComplain complain)
    : options_(video), sound_(sound), complain_(std::move(complain)),
      progress_(static_cast<int64_t>(std::floor(sound.Duration() * 30 + 1e-6)),
                isatty(STDERR_FILENO) == 1) {
    // Cleared before the handlers go in, so a stop left from an earlier run does not end this one,
    // and a new signal is not wiped out.
    gStopped = 0;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
}

TRenderRun::~TRenderRun() {
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

QString TRenderRun::Open(int width, int height) {
    if (options_.path.isEmpty()) return {};
    TVideoSettings settings;
    settings.path = options_.path;
    settings.soundPath = sound_.Path();
    settings.width = width;
    settings.height = height;
    settings.crf = options_.crf;
    settings.preset = options_.preset;
    writer_.emplace();
    const QString error = writer_->Open(settings);
    if (error.isEmpty()) {
        if (!writer_->SoundNotice().isEmpty()) complain_(options_.path, writer_->SoundNotice());
        return {};
    }
    writer_.reset(); // removes what it began
    return options_.path + QStringLiteral(": ") + error;
}

bool TRenderRun::Stopped() const {
    return gStopped != 0;
}

QString TRenderRun::Frame(int64_t n, const QImage& picture, const QRect* changed, int count) {
    frames_ = n;
    if (writer_) {
        const QString error = writer_->WriteFrame(picture, changed, count);
        if (!error.isEmpty()) {
            // The caller prints the returned line at once, so the bar must be gone by then.
            progress_.Clear();
            return options_.path + QStringLiteral(": ") + error;
        }
    }
    progress_.Step(n);
    return {};
}

QString TRenderRun::Finish() {
    progress_.Clear();
    // Read once, so a signal arriving while the video is completed cannot make the steps below
    // disagree.
    const bool stopped = Stopped();
    if (writer_ && writer_->Frames() == 0 && stopped) {
        writer_.reset(); // nothing to keep: stopped before the first frame
        complain_(options_.path,
                  QStringLiteral("stopped before the first frame; no video written"));
        return {};
    }
    if (writer_) {
        const QString error = writer_->Finish(!stopped);
        if (!error.isEmpty()) return options_.path + QStringLiteral(": ") + error;
        if (!writer_->SoundWarning().isEmpty()) complain_(options_.path, writer_->SoundWarning());
    } else if (!sound_.EndWarning().isEmpty()) {
        complain_(sound_.Path(), sound_.EndWarning());
    }
    if (stopped) {
        // The cast keeps the fraction: 45 frames give 1.5 s, where integer division would give 1.
        const QString when =
            QStringLiteral("%1 s").arg(static_cast<double>(frames_) / 30, 0, 'f', 1);
        if (writer_)
            complain_(options_.path,
                      QStringLiteral("stopped after %1 frames (%2); the video holds them and "
                                     "their sound")
                          .arg(frames_)
                          .arg(when));
        else
            complain_(sound_.Path(),
                      QStringLiteral("stopped after %1 buffers (%2)").arg(frames_).arg(when));
    }
    return {};
}

int TRenderRun::ExitStatus() const {
    return Stopped() ? kExitStopped : 0;
}
