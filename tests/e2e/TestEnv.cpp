// lumitone-testenv: the command-line face of the tests' harness, for the shell scripts of the
// end-to-end test and the benchmarks. It starts what they ask for, runs the command in it and
// stops everything again by process id:
//
//   lumitone-testenv [--server pulseaudio|pipewire|none] [--display WIDTHxHEIGHT|none] [--]
//                    COMMAND [ARGUMENTS...]
//
// The private sound server (PulseAudio unless told otherwise; a null sink whose monitor is the
// default source) comes from the tests' PrivateServer, the virtual display (Xvfb on a free
// display number, 1280x800 unless told otherwise) from the end-to-end harness. The command runs
// with PULSE_SERVER and the server's runtime folders, DISPLAY with the X11 platform chosen (and
// the X server's process id in LUMITONE_TESTENV_DISPLAY_PID), and LUMITONE_TESTENV=1 set, with
// this program's standard streams. The exit status is the
// command's, 125 when the environment did not start, 2 for a wrong command line. SIGINT, SIGTERM
// and SIGHUP end the command and then the environment.
#include "tests/common/TestSupport.h"
#include "tests/e2e/Desktop.h"
#include "tests/testserver/PrivateServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

int Usage(const char* why) {
    std::fprintf(
        stderr,
        "lumitone-testenv: %s\nusage: lumitone-testenv [--server pulseaudio|pipewire|none] "
        "[--display WIDTHxHEIGHT|none] [--] COMMAND [ARGUMENTS...]\n",
        why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The harness needs an event loop, not a screen of its own; the command gets the platform
    // it was given.
    const bool platformSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    bool wantServer = true, wantDisplay = true;
    SoundServer kind = SoundServer::PulseAudio;
    int width = 1280, height = 800;
    while (!args.isEmpty() && args.front().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--")) break;
        if (args.isEmpty()) return Usage("an option without its value");
        const QString value = args.takeFirst();
        if (option == QLatin1String("--server")) {
            wantServer = value != QLatin1String("none");
            if (wantServer && !ParseSoundServer(value, &kind))
                return Usage("--server takes pulseaudio, pipewire or none");
        } else if (option == QLatin1String("--display")) {
            wantDisplay = value != QLatin1String("none");
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$")).match(value);
            if (wantDisplay && !m.hasMatch()) return Usage("--display takes WIDTHxHEIGHT or none");
            if (wantDisplay) {
                width = m.captured(1).toInt();
                height = m.captured(2).toInt();
            }
        } else {
            return Usage("unknown option");
        }
    }
    if (args.isEmpty()) return Usage("no command");

    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnSignal);

    std::unique_ptr<PrivateServer> server;
    if (wantServer) {
        server = std::make_unique<PrivateServer>(kind);
        if (!server->Start()) {
            std::fprintf(stderr, "lumitone-testenv: %s\n", qPrintable(server->why()));
            return 125;
        }
    }
    e2e::Desktop desktop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the server's included
    if (platformSet)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (wantDisplay) {
        if (!desktop.Start(width, height)) {
            std::fprintf(stderr, "lumitone-testenv: %s\n", qPrintable(desktop.why()));
            return 125;
        }
        env = desktop.Environment();
        env.insert(QStringLiteral("LUMITONE_TESTENV_DISPLAY_PID"),
                   QString::number(desktop.ServerPid()));
    }
    env.insert(QStringLiteral("LUMITONE_TESTENV"), QStringLiteral("1"));

    QProcess command;
    command.setProcessEnvironment(env);
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.setInputChannelMode(QProcess::ForwardedInputChannel);
    command.start(args.front(), args.mid(1));
    if (!command.waitForStarted(10000)) {
        std::fprintf(stderr, "lumitone-testenv: %s: %s\n", qPrintable(args.front()),
                     qPrintable(command.errorString()));
        return 125;
    }
    testsupport::PumpUntil([&] { return command.state() == QProcess::NotRunning || gStop; },
                           INT_MAX);
    if (command.state() != QProcess::NotRunning) {
        command.terminate();
        if (!command.waitForFinished(5000)) {
            command.kill();
            command.waitForFinished(5000);
        }
        return 128 + SIGTERM;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : 128 + SIGKILL;
}
