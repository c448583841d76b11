// lumitone-render: runs the kaleidoscope engine on a WAV file, buffer by buffer as the
// capture would deliver it, printing the analysis of each buffer and writing the pictures.
#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "app/Session.h"
#include "app/WavFile.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

constexpr int kExitError = 2;
constexpr int kMaxSide = 16384;

const char kUsage[] =
    "usage: lumitone-render [--config FILE] [--save-config FILE] [--show-config] [--size WxH]\n"
    "                       [--seed N] [--frames DIR] [--every K] INPUT.wav\n"
    "Runs the kaleidoscope on INPUT.wav (16-bit PCM, 44100 Hz, mono or stereo), one frame\n"
    "per 1470 samples, and prints 'buffer N level L crossings C' for each buffer.\n";

// One line on standard error: "lumitone-render: WHAT: MESSAGE".
void Complain(const QString& what, const QString& message) {
    const QString line = what.isEmpty() ? message : what + QStringLiteral(": ") + message;
    std::fprintf(stderr, "lumitone-render: %s\n", line.toLocal8Bit().constData());
}

int Fail(const QString& what, const QString& message) {
    Complain(what, message);
    return kExitError;
}

struct TOptions {
    QString config, saveConfig, frames, input;
    bool showConfig = false;
    int width = 1280, height = 720;
    std::optional<uint64_t> seed;
    int every = 1;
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TOptions o;
    bool help = false;
    const QString error = Parse(app.arguments(), o, help);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!error.isEmpty()) return Fail({}, error + QStringLiteral(" (see --help)"));
    if (o.input.isEmpty() && !o.showConfig)
        return Fail({}, QStringLiteral("no input file given (see --help)"));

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

    QFile input(o.input);
    if (QFileInfo(o.input).isDir())
        return Fail(o.input, QStringLiteral("is a folder, not a WAV file"));
    if (!input.open(QIODevice::ReadOnly))
        return Fail(o.input, QStringLiteral("cannot open: %1").arg(input.errorString()));
    TWavReader wav;
    const QString wavError = wav.Open(&input, o.input);
    if (!wavError.isEmpty()) return Fail(o.input, wavError);
    if (!wav.Warning().isEmpty()) Complain(o.input, wav.Warning());

    QDir frames;
    if (!o.frames.isEmpty()) {
        if (!QDir().mkpath(o.frames) || !QFileInfo(o.frames).isDir())
            return Fail(o.frames, QStringLiteral("cannot create the frame folder"));
        frames = QDir(o.frames);
    }

    TSession session(o.width, o.height);
    session.ApplyConfig(store.ConfigList[store.CurrentConfigIndex]);
    session.Start(o.seed);

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    int16_t samples[kBufferSamples];
    for (int64_t n = 1; wav.ReadMono(samples, kBufferSamples) == kBufferSamples; ++n) {
        session.TakeBuffer(samples);
        std::printf("buffer %lld level %d crossings %d\n", static_cast<long long>(n), Level,
                    Crossings);
        if (!o.frames.isEmpty() && n % o.every == 0) {
            const QString name =
                frames.filePath(QStringLiteral("frame-%1.png").arg(n, 6, 10, QLatin1Char('0')));
            QImageWriter writer(name, "png");
            if (!writer.write(session.Picture)) {
                std::fflush(stdout);
                return Fail(name,
                            QStringLiteral("cannot write the frame: %1").arg(writer.errorString()));
            }
        }
    }
    std::fflush(stdout);
    return saveConfig() ? 0 : kExitError;
}
