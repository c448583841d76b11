// lumitone-render: runs the kaleidoscope engine on a WAV file, buffer by buffer as the
// capture would deliver it, or on live sound captured for a given time through the capture
// component, printing the analysis of each buffer and writing the pictures.
#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "app/Session.h"
#include "platform/MessageBox.h"
#include "sound/WaveCmp.h"
#include "tools/render/RenderRun.h"
#include "tools/render/SoundSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int kExitError = 2;
constexpr int kMaxSide = 16384;

const char kUsage[] =
    "usage: lumitone-render [--config FILE] [--save-config FILE] [--show-config] [--size WxH]\n"
    "                       [--seed N] [--frames DIR] [--every K]\n"
    "                       [--video OUT.mp4|OUT.mkv [--crf N] [--preset NAME]]\n"
    "                       INPUT | --capture SECONDS\n"
    "Runs the kaleidoscope on INPUT (any sound file: WAV, FLAC, MP3, Ogg, Opus, AAC/M4A, or\n"
    "a video's sound track; resampled to 44100 Hz mono), one frame per 1470 samples, and\n"
    "prints 'buffer N level L crossings C' for each buffer.\n"
    "--video OUT writes the frames as H.264 (30 frames a second, --size as the picture) with\n"
    "INPUT's own sound as AAC, in MP4 or Matroska by OUT's extension; --crf 0..51 (default\n"
    "20, lower is better) and --preset ultrafast..placebo (default medium) pass to x264.\n"
    "A progress bar shows on a terminal; Ctrl-C ends the video where it is (exit status 130).\n"
    "--capture SECONDS listens to the sound server's default source for that long instead\n"
    "(30 buffers a second); a capture error prints the server's text and exits with 2.\n";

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

// Prints the analysis of buffer n, as every run does for every buffer.
void PrintBuffer(int64_t n) {
    std::printf("buffer %lld level %d crossings %d\n", static_cast<long long>(n), Level, Crossings);
}

// Writes picture as frame n of frames; the error text, empty when it was written. name is the
// file's path either way.
QString WriteFrame(const QDir& frames, int64_t n, const QImage& picture, QString& name) {
    name = frames.filePath(QStringLiteral("frame-%1.png").arg(n, 6, 10, QLatin1Char('0')));
    QImageWriter writer(name, "png");
    if (writer.write(picture)) return {};
    return QStringLiteral("cannot write the frame: %1").arg(writer.errorString());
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

// Listens for o.capture seconds through the capture component, driving it as a listening
// session does: open and start, on the open event allocate, prepare and queue both buffers,
// on each data event copy the buffer, hand it back and make the frame; then reset, stop and
// close, and free the buffers on the close event.
int Capture(TSession& session, const TOptions& o, const QDir& frames, bool writeFrames) {
    QString captureError;
    // The capture's hook refers to this frame: the caller's hook comes back when it ends, after
    // the component has gone.
    struct HookScope {
        MessageBoxHook previous;
        ~HookScope() { SetMessageBoxHook(std::move(previous)); }
    } hookScope{SetMessageBoxHook([&captureError](const QString& text, MessageKind) {
        if (!captureError.isEmpty()) return;
        captureError = text;
        Complain(QStringLiteral("capture"), text);
    })};
    TWaveChannel channel;
    channel.SetSamplesPerSec(TWaveChannel::ss44100);
    channel.SetBitsPerSample(TWaveChannel::bs16);
    channel.SetLoops(1);
    channel.SetNumLoopBufers(TWaveChannel::nb2);
    channel.SetWaveInBufSz(kBufferSamples * 2);

    const int64_t wanted = std::llround(o.capture * 30);
    int64_t n = 0;
    bool stopped = false, closed = false;
    QString frameError;
    QElapsedTimer sinceLast;
    QEventLoop loop;
    static int16_t copy[kBufferSamples];
    channel.OnInOpen = [&](int) {
        channel.AllocInBuffers();
        channel.PrepareInHeaders();
        channel.AddNextInBuffer();
        channel.AddNextInBuffer();
    };
    channel.OnInDataReceived = [&](int, char* PData) {
        if (stopped) return;
        std::memcpy(copy, PData, sizeof copy);
        channel.AddNextInBuffer();
        sinceLast.restart();
        ++n;
        session.TakeBuffer(copy);
        PrintBuffer(n);
        if (writeFrames && n % o.every == 0) {
            QString name;
            frameError = WriteFrame(frames, n, session.Picture, name);
            if (!frameError.isEmpty()) Complain(name, frameError);
        }
        if (n >= wanted || !frameError.isEmpty()) {
            stopped = true;
            loop.quit();
        }
    };
    channel.OnInClose = [&] {
        channel.UnprepareInHeaders();
        channel.FreeInBuffers();
        closed = true;
    };

    channel.OpenIn();
    channel.StartIn();
    bool silent = false;
    if (captureError.isEmpty()) {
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
    channel.ResetIn();
    channel.StopIn();
    channel.CloseIn();
    // The close event frees the buffers; a device that never opened sends none.
    const QDeadlineTimer deadline(5000);
    while (channel.WaveIn() != 0 && !closed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::fflush(stdout);
    if (silent && captureError.isEmpty())
        Complain(QStringLiteral("capture"),
                 QStringLiteral("no sound arrived for %1 seconds").arg(kSilenceMs / 1000));
    return captureError.isEmpty() && frameError.isEmpty() && !silent ? 0 : kExitError;
}

} // namespace

int main(int argc, char** argv) {
    // The capture component is a (hidden) widget: listening needs the widget application.
    bool capturing = false;
    for (int i = 1; i < argc; ++i) capturing |= std::strcmp(argv[i], "--capture") == 0;
    if (capturing && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        capturing ? std::make_unique<QApplication>(argc, argv)
                  : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    TOptions o;
    bool help = false;
    const QString error = Parse(app.arguments(), o, help);
    if (help) {
        std::fputs(kUsage, stdout);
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

    // The program's messages (a rejected configuration file) go to standard error.
    QString messageSource = o.config;
    SetMessageBoxHook([&messageSource](const QString& text, MessageKind) {
        Complain(messageSource, QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    });

    TConfigStore store;
    store.CreateDefaultConfig();
    if (!o.config.isEmpty()) {
        QFile probe(o.config);
        if (QFileInfo(o.config).isDir() || !probe.open(QIODevice::ReadOnly))
            return Fail(o.config,
                        QStringLiteral("cannot open the configuration file: %1")
                            .arg(QFileInfo(o.config).isDir() ? QStringLiteral("it is a folder")
                                                             : probe.errorString()));
        probe.close();
        store.FileName = o.config;
        store.LoadConfigs(); // a rejected file has been reported; the built-in one stays
    }

    auto saveConfig = [&]() -> bool {
        if (o.saveConfig.isEmpty()) return true;
        messageSource = o.saveConfig;
        store.FileName = o.saveConfig;
        return store.SaveConfigs();
    };

    if (o.showConfig) {
        for (const QString& line : DescribeConfig(store))
            std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        return saveConfig() ? 0 : kExitError;
    }

    QDir frames;
    auto makeFrameFolder = [&]() -> bool {
        if (o.frames.isEmpty()) return true;
        if (!QDir().mkpath(o.frames) || !QFileInfo(o.frames).isDir()) return false;
        frames = QDir(o.frames);
        return true;
    };

    if (o.capture > 0) {
        if (!makeFrameFolder())
            return Fail(o.frames, QStringLiteral("cannot create the frame folder"));
        TSession session(o.width, o.height);
        session.ApplyConfig(store.ConfigList[store.CurrentConfigIndex]);
        session.Start(o.seed);
        if (int r = Capture(session, o, frames, !o.frames.isEmpty())) return r;
        return saveConfig() ? 0 : kExitError;
    }

    TSoundSource sound;
    const QString soundError = sound.Open(o.input);
    if (!soundError.isEmpty()) return Fail(o.input, soundError);
    if (!sound.Warning().isEmpty()) Complain(o.input, sound.Warning());
    TRenderRun run(o.video, sound, Complain);
    if (const QString e = run.Open(o.width, o.height); !e.isEmpty()) return Fail({}, e);

    if (!makeFrameFolder()) return Fail(o.frames, QStringLiteral("cannot create the frame folder"));

    TSession session(o.width, o.height);
    session.ApplyConfig(store.ConfigList[store.CurrentConfigIndex]);
    session.Start(o.seed);

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    int16_t samples[kBufferSamples];
    for (int64_t n = 1; !run.Stopped() && sound.ReadMono(samples, kBufferSamples) == kBufferSamples;
         ++n) {
        session.TakeBuffer(samples);
        PrintBuffer(n);
        if (!o.frames.isEmpty() && n % o.every == 0) {
            QString name;
            const QString frameError = WriteFrame(frames, n, session.Picture, name);
            if (!frameError.isEmpty()) {
                std::fflush(stdout);
                run.ClearProgress();
                return Fail(name, frameError);
            }
        }
        if (const QString e = run.Frame(n, session.Picture); !e.isEmpty()) return Fail({}, e);
    }
    std::fflush(stdout);
    if (const QString e = run.Finish(); !e.isEmpty()) return Fail({}, e);
    return saveConfig() ? run.ExitStatus() : kExitError;
}
