// lumitone-render: runs the kaleidoscope engine on a sound file, buffer by buffer as the
// capture would deliver it, or on live sound captured for a given time through the capture
// component, printing the analysis of each buffer and writing the pictures.
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "app/PatternSession.h"
#include "engine/ChangedArea.h"
#include "platform/Language.h"
#include "platform/MediaSound.h"
#include "platform/MessageBox.h"
#include "sound/WaveCapture.h"
#include "tools/render/RenderRun.h"
#include "tools/render/SoundSource.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kExitError = 2;
constexpr int kMaxSide = 16384;

const char kUsage[] =
    "usage: lumitone-render [OPTIONS] INPUT\n"
    "       lumitone-render [OPTIONS] --capture SECONDS\n"
    "Runs the Lumitone kaleidoscope without a window, one frame per buffer of 1470 samples\n"
    "(a thirtieth of a second), and prints 'buffer N level L crossings C' for each buffer.\n"
    "\n"
    "  INPUT               the sound: any file FFmpeg reads (WAV, FLAC, MP3, Ogg, Opus,\n"
    "                      AAC/M4A, a video's sound track), resampled to 44100 Hz, mono;\n"
    "                      '-' reads a stream from standard input, a FIFO is read as one\n"
    "  --capture SECONDS   listen to the sound server's default source for that long\n"
    "                      instead of reading a file (1/30 to 86400 seconds)\n"
    "  --config FILE       take the chosen configuration of FILE, a configuration list as\n"
    "                      the program writes it (default: the built-in configuration)\n"
    "  --show-config       print the chosen configuration, one field a line; no input needed\n"
    "  --save-config FILE  write the configuration list to FILE, as the program does at close\n"
    "  --size WxH          size of the picture in pixels, sides 1 to 16384 (default 1280x720)\n"
    "  --seed N            seed the random generator with N, for repeatable pictures\n"
    "                      (default: seeded from the clock)\n"
    "  --frames DIR        write the pictures to DIR as frame-NNNNNN.png, NNNNNN the buffer\n"
    "                      number (default: no pictures)\n"
    "  --every K           with --frames, write every K-th picture only (default 1)\n"
    "  --video OUT         write the pictures as a video with INPUT's own sound: H.264 at 30\n"
    "                      frames a second and AAC, in MP4 (.mp4, .m4v) or Matroska (.mkv);\n"
    "                      the sides of --size must be even\n"
    "  --crf N             with --video, x264's quality, 0..51, lower is better (default 20)\n"
    "  --preset NAME       with --video, x264's speed, ultrafast .. placebo (default medium)\n"
    "  -h, --help          print this text\n"
    "\n"
    "On a terminal a progress bar shows on standard error. Ctrl-C ends the render where it is\n"
    "(the video is completed up to there) with exit status 130.\n"
    "Errors print one line on standard error and exit with status 2.\n"
    "Lumitone is free software under the GNU General Public License, GPL-3.0-or-later.\n";

constexpr double kMaxCaptureSeconds = 86400;
constexpr int kSilenceMs = 3000; // no buffer for this long ends a capture as failed

// One line on standard error: "lumitone-render: WHAT: MESSAGE".
void Complain(const QString& what, const QString& message) {
    const QString line = what.isEmpty() ? message : what + QStringLiteral(": ") + message;
    std::fprintf(stderr, "lumitone-render: %s\n", line.toLocal8Bit().constData());
}

int Fail(const QString& what, const QString& message) {
    Complain(what, message);
    return kExitError;
}

// Why standard output could not be written, empty while it can: the lines are the
// renderer's result, so a write that fails (a full disk, a closed pipe) fails the run.
QString gOutputError;

bool OutputWorks(int written) {
    if (gOutputError.isEmpty() && (written < 0 || std::ferror(stdout)))
        gOutputError = written < 0 && errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                 : QStringLiteral("write error");
    return gOutputError.isEmpty();
}

// Writes what is still buffered; false once standard output has failed.
bool FlushOutput() {
    errno = 0;
    return OutputWorks(std::fflush(stdout) == 0 ? 0 : -1);
}

int OutputFailed() {
    return Fail(QStringLiteral("standard output"), gOutputError);
}

// Prints the analysis of buffer n, as every run does for every buffer; false once standard
// output has failed.
bool PrintBuffer(const PatternSession& session, int64_t n) {
    errno = 0;
    return OutputWorks(std::printf("buffer %lld level %d crossings %d\n", static_cast<long long>(n),
                                   session.Analysis.Level, session.Analysis.Crossings));
}

// Writes picture as frame n of frames; the error text, empty when it was written. name is the
// file's path either way. The picture is coded in memory and written with the system's calls,
// so that a write that fails is reported with the system's reason and leaves no cut frame.
QString WriteFrame(const QDir& frames, int64_t n, const QImage& picture, QString& name) {
    name = frames.filePath(QStringLiteral("frame-%1.png").arg(n, 6, 10, QLatin1Char('0')));
    static QByteArray png;
    png.resize(0);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        return QStringLiteral("cannot make the frame: %1").arg(writer.errorString());
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return QStringLiteral("cannot write the frame: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    int error = 0;
    for (qsizetype done = 0; done < png.size() && error == 0;) {
        const ssize_t w =
            ::write(fd, png.constData() + done, static_cast<size_t>(png.size() - done));
        if (w > 0)
            done += w;
        else if (w < 0 && errno != EINTR)
            error = errno;
        else if (w == 0)
            error = ENOSPC;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    ::unlink(path.constData());
    return QStringLiteral("cannot write the frame: %1")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Why no file can be created in folder (empty when one can): a probe file is made and removed.
QString CannotCreateFileIn(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumitone-render-XXXXXX")));
    return probe.open() ? QString() : probe.errorString();
}

// Why the configuration file path cannot be opened for reading (empty when it can). Opened
// without blocking, as the store reads it: a FIFO must not wait for a writer here.
QString CannotOpenConfig(const QString& path) {
    if (QFileInfo(path).isDir()) return QStringLiteral("it is a folder");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

// Why the configuration store could not write path (empty when it can): it writes a new file
// beside the old one and renames it over it, and through a link only to the file it read.
QString CannotSaveConfigTo(TConfigStore& store, const QString& path) {
    const QString readFrom = store.FileName;
    store.FileName = path;
    const QString refusal = store.linkRefusal();
    store.FileName = readFrom;
    if (!refusal.isEmpty())
        return QStringLiteral("it is a symbolic link to a file not read as one");
    QFileInfo info(path);
    if (info.isSymLink()) info = QFileInfo(info.symLinkTarget());
    if (info.isDir()) return QStringLiteral("it is a folder");
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return QStringLiteral("it cannot be written");
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
    return CannotCreateFileIn(info.absolutePath());
}

// Qt's notice that XDG_RUNTIME_DIR is unset is noise for a command-line tool (it picks a
// folder of its own); every other message goes on to Qt's handler.
QtMessageHandler gQtMessages = nullptr;
void QuietRuntimeDirNotice(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (gQtMessages) {
        gQtMessages(type, context, message);
    } else {
        const QString line = qFormatLogMessage(type, context, message);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

struct TOptions {
    QString config, saveConfig, frames, input;
    bool showConfig = false;
    int width = 1280, height = 720;
    std::optional<uint64_t> seed;
    int every = 1;
    double capture = 0; // seconds to listen; 0: render the input file
    TVideoOptions video;
};

// Parses argv; returns an error message, empty when the options are good.
QString Parse(const QStringList& args, TOptions& o, bool& help) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& out) -> QString {
            if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
            out = args[++i];
            return {};
        };
        QString v, error;
        if (TakeVideoOption(args, i, o.video, error)) {
            if (!error.isEmpty()) return error;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
            return {};
        } else if (a == QLatin1String("--config")) {
            error = value(o.config);
        } else if (a == QLatin1String("--save-config")) {
            error = value(o.saveConfig);
        } else if (a == QLatin1String("--show-config")) {
            o.showConfig = true;
        } else if (a == QLatin1String("--frames")) {
            error = value(o.frames);
        } else if (a == QLatin1String("--size")) {
            if (!(error = value(v)).isEmpty()) return error;
            const QStringList wh = v.split(QLatin1Char('x'));
            bool okW = false, okH = false;
            if (wh.size() == 2) {
                o.width = wh[0].toInt(&okW);
                o.height = wh[1].toInt(&okH);
            }
            if (!okW || !okH || o.width < 1 || o.height < 1 || o.width > kMaxSide ||
                o.height > kMaxSide)
                return QStringLiteral("--size: expected WxH with sides 1..%1, got '%2'")
                    .arg(kMaxSide)
                    .arg(v);
        } else if (a == QLatin1String("--seed")) {
            if (!(error = value(v)).isEmpty()) return error;
            bool ok = false;
            const qulonglong seed = v.toULongLong(&ok);
            if (!ok) return QStringLiteral("--seed: expected a number 0..2^64-1, got '%1'").arg(v);
            o.seed = seed;
        } else if (a == QLatin1String("--every")) {
            if (!(error = value(v)).isEmpty()) return error;
            bool ok = false;
            o.every = v.toInt(&ok);
            if (!ok || o.every < 1)
                return QStringLiteral("--every: expected a whole number from 1, got '%1'").arg(v);
        } else if (a == QLatin1String("--capture")) {
            if (!(error = value(v)).isEmpty()) return error;
            bool ok = false;
            o.capture = v.toDouble(&ok);
            if (!ok || !(o.capture > 0) || o.capture > kMaxCaptureSeconds ||
                std::llround(o.capture * 30) < 1)
                return QStringLiteral("--capture: expected seconds from 1/30 to %1, got '%2'")
                    .arg(kMaxCaptureSeconds)
                    .arg(v);
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith('-') && a.size() > 1)) {
            return QStringLiteral("unknown option %1").arg(a);
        } else if (o.input.isEmpty()) {
            o.input = a;
        } else {
            return QStringLiteral("more than one input file ('%1', '%2')").arg(o.input, a);
        }
        if (!error.isEmpty()) return error;
    }
    return {};
}

// Listens for o.capture seconds through the capture, as a listening session does: each buffer
// it tells (copied and already handed back) makes a frame; then the capture ends and its close
// notification frees the buffers.
int Capture(PatternSession& session, const TOptions& o, const QDir& frames, bool writeFrames) {
    QString captureError;
    bool opening = true; // a failure now means the server could not be reached
    // The capture's hook refers to this frame: the caller's hook comes back when it ends, after
    // the component has gone.
    struct HookScope {
        MessageBoxHook previous;
        ~HookScope() { SetMessageBoxHook(std::move(previous)); }
    } hookScope{SetMessageBoxHook([&captureError, &opening](const QString& text, MessageKind) {
        if (!captureError.isEmpty()) return;
        // The component's box ends with the sound server's own text, on a line of its own.
        captureError = text.section(QLatin1Char('\n'), -1);
        Complain({}, (opening ? QStringLiteral("cannot connect to the sound server: %1")
                              : QStringLiteral("recording from the sound server failed: %1"))
                         .arg(captureError));
    })};
    WaveCapture capture;

    const int64_t wanted = std::llround(o.capture * 30);
    int64_t n = 0;
    bool stopped = false, closed = false;
    QString frameError;
    QElapsedTimer sinceLast;
    QEventLoop loop;
    static int16_t copy[kBufferSamples];
    capture.setCopyTarget(copy);
    QObject::connect(&capture, &WaveCapture::bufferReady, [&] {
        if (stopped) return;
        sinceLast.restart();
        ++n;
        session.takeBuffer(copy);
        if (!PrintBuffer(session, n)) {
            stopped = true;
            loop.quit();
            return;
        }
        if (writeFrames && n % o.every == 0) {
            QString name;
            frameError = WriteFrame(frames, n, session.Picture, name);
            if (!frameError.isEmpty()) Complain(name, frameError);
        }
        if (n >= wanted || !frameError.isEmpty()) {
            stopped = true;
            loop.quit();
        }
    });

    QObject::connect(&capture, &WaveCapture::closed, [&closed] { closed = true; });
    const bool started = capture.start();
    opening = false;
    bool silent = false;
    if (started && captureError.isEmpty()) {
        QTimer watchdog;
        watchdog.setInterval(100);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            silent = sinceLast.elapsed() > kSilenceMs;
            if (!captureError.isEmpty() || silent) loop.quit();
        });
        sinceLast.start();
        watchdog.start();
        loop.exec();
    }
    stopped = true;
    capture.stop();
    // The close notification frees the buffers; a device that never opened sends none.
    const QDeadlineTimer deadline(5000);
    while (capture.channel().WaveIn() != 0 && !closed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!FlushOutput()) return OutputFailed();
    if (silent && captureError.isEmpty())
        Complain({}, QStringLiteral("no sound arrived from the sound server for %1 seconds")
                         .arg(kSilenceMs / 1000));
    return captureError.isEmpty() && frameError.isEmpty() && !silent ? 0 : kExitError;
}

} // namespace

int main(int argc, char** argv) {
    gQtMessages = qInstallMessageHandler(QuietRuntimeDirNotice);
    // A reader that went away is an error to report (the writes fail with EPIPE), not a
    // signal that ends the renderer silently.
    std::signal(SIGPIPE, SIG_IGN);
    // The capture component is a (hidden) widget: listening needs the widget application.
    bool capturing = false;
    for (int i = 1; i < argc; ++i) capturing |= std::strcmp(argv[i], "--capture") == 0;
    if (capturing && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        capturing ? std::make_unique<QApplication>(argc, argv)
                  : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // A command-line tool: it speaks English, the program's messages it passes on included.
    InstallLanguage(Language::English);
    TOptions o;
    bool help = false;
    const QString error = Parse(app.arguments(), o, help);
    if (help) {
        errno = 0;
        if (!OutputWorks(std::fputs(kUsage, stdout)) || !FlushOutput()) return OutputFailed();
        return 0;
    }
    if (!error.isEmpty()) return Fail({}, error + QStringLiteral(" (see --help)"));
    if (o.capture > 0 && !o.input.isEmpty())
        return Fail({}, QStringLiteral("--capture takes no input file (see --help)"));
    if (o.input.isEmpty() && !o.showConfig && o.capture == 0)
        return Fail({}, QStringLiteral("no input file given (see --help)"));
    if (const QString e = CheckVideoOptions(o.video, o.width, o.height, o.capture > 0);
        !e.isEmpty())
        return Fail({}, e);
    if (!o.video.path.isEmpty() && !o.input.isEmpty() && TMediaSound::IsStream(o.input))
        return Fail(o.input == QLatin1String("-") ? QStringLiteral("standard input") : o.input,
                    QStringLiteral("--video needs a sound file, not a stream: the video reads "
                                   "the sound a second time for its own sound track"));

    // The program's messages (a rejected configuration file) go to standard error.
    QString messageSource = o.config;
    SetMessageBoxHook([&messageSource](const QString& text, MessageKind) {
        Complain(messageSource, QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    });

    // The program's session without a window: the built-in configuration, or the chosen one of
    // --config, applied as the program applies it at start-up.
    PatternSession session(QSize(o.width, o.height), PatternSession::Mode::Offline);
    TConfigStore& store = session.Store;
    if (!o.config.isEmpty()) {
        if (const QString why = CannotOpenConfig(o.config); !why.isEmpty())
            return Fail(o.config, QStringLiteral("cannot open the configuration file: ") + why);
        store.FileName = o.config;
    }
    session.startUp(!o.config.isEmpty()); // a rejected file has been reported; the built-in
                                          // one stays

    auto saveConfig = [&]() -> bool {
        if (o.saveConfig.isEmpty()) return true;
        messageSource = o.saveConfig;
        store.FileName = o.saveConfig;
        return store.SaveConfigs();
    };

    if (o.showConfig) {
        for (const QString& line : DescribeConfig(store))
            if (errno = 0; !OutputWorks(std::printf("%s\n", line.toUtf8().constData()))) break;
        if (!FlushOutput()) return OutputFailed();
        return saveConfig() ? 0 : kExitError;
    }

    // The outputs are checked before the first buffer, so that a render does not fail at its end.
    auto checkSaveConfig = [&]() -> QString {
        if (o.saveConfig.isEmpty()) return {};
        const QString why = CannotSaveConfigTo(store, o.saveConfig);
        return why.isEmpty() ? why : QStringLiteral("cannot write the configuration file: ") + why;
    };
    QDir frames;
    auto makeFrameFolder = [&]() -> QString {
        if (o.frames.isEmpty()) return {};
        if (!QDir().mkpath(o.frames) || !QFileInfo(o.frames).isDir())
            return QStringLiteral("cannot create the frame folder");
        if (const QString why = CannotCreateFileIn(o.frames); !why.isEmpty())
            return QStringLiteral("cannot write frames into this folder: ") + why;
        frames = QDir(o.frames);
        return {};
    };

    if (o.capture > 0) {
        if (const QString e = checkSaveConfig(); !e.isEmpty()) return Fail(o.saveConfig, e);
        if (const QString e = makeFrameFolder(); !e.isEmpty()) return Fail(o.frames, e);
        session.start(o.seed);
        if (int r = Capture(session, o, frames, !o.frames.isEmpty())) return r;
        return saveConfig() ? 0 : kExitError;
    }

    TSoundSource sound;
    const QString soundError = sound.Open(o.input);
    if (!soundError.isEmpty()) return Fail(o.input, soundError);
    if (const int64_t have = sound.AtLeast(kBufferSamples); have < kBufferSamples)
        return Fail(o.input, QStringLiteral("%1 samples, shorter than one buffer (%2 samples): "
                                            "nothing to render")
                                 .arg(have)
                                 .arg(kBufferSamples));
    if (!sound.Warning().isEmpty()) Complain(o.input, sound.Warning());
    TRenderRun run(o.video, sound, Complain);
    if (const QString e = run.Open(o.width, o.height); !e.isEmpty()) return Fail({}, e);

    if (const QString e = checkSaveConfig(); !e.isEmpty()) return Fail(o.saveConfig, e);
    if (const QString e = makeFrameFolder(); !e.isEmpty()) return Fail(o.frames, e);

    session.start(o.seed);

    // The tiles each frame changed, for the video to convert only those: room for the most
    // rectangles a frame can make (every other tile of every row).
    const int tileColumns = (o.width + ChangedArea::kTile - 1) / ChangedArea::kTile;
    const int tileRows = (o.height + ChangedArea::kTile - 1) / ChangedArea::kTile;
    std::vector<QRect> changed(static_cast<size_t>(tileRows) * ((tileColumns + 1) / 2));

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    int16_t samples[kBufferSamples];
    for (int64_t n = 1; !run.Stopped() && sound.ReadMono(samples, kBufferSamples) == kBufferSamples;
         ++n) {
        session.takeBuffer(samples);
        if (!PrintBuffer(session, n)) {
            run.ClearProgress();
            return OutputFailed();
        }
        if (!o.frames.isEmpty() && n % o.every == 0) {
            QString name;
            const QString frameError = WriteFrame(frames, n, session.Picture, name);
            if (!frameError.isEmpty()) {
                run.ClearProgress();
                if (!FlushOutput()) return OutputFailed();
                return Fail(name, frameError);
            }
        }
        const int count =
            session.Engine.TakeChangedArea(changed.data(), static_cast<int>(changed.size()));
        if (const QString e = run.Frame(n, session.Picture, changed.data(), count); !e.isEmpty())
            return Fail({}, e);
    }
    run.ClearProgress();
    if (!FlushOutput()) return OutputFailed();
    if (const QString e = run.Finish(); !e.isEmpty()) return Fail({}, e);
    return saveConfig() ? run.ExitStatus() : kExitError;
}
